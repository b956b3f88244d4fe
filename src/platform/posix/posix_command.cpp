#include "platform/posix/posix_command.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "dos/dos_path.h"
#include "platform/posix/host_fd.h"

extern char** environ;

namespace kinetor::platform {
namespace {

constexpr char kCommandProcessor[] = "/bin/sh";
constexpr std::string_view kInteractiveShellLine = "command.com";
constexpr std::size_t kMaxDirectoryReport = 16384;

// SIGINT and SIGQUIT typed at the terminal are the child's business, not
// ours: ignored while it runs, their old dispositions back afterwards.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInterrupt_);
    ::sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~InterruptsIgnored() {
    ::sigaction(SIGINT, &oldInterrupt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

  // In the child, between fork and exec: only async-signal-safe calls.
  void restoreInChild() const {
    ::sigaction(SIGINT, &oldInterrupt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  }

 private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldQuit_ {};
};

// A directory only this user can enter, for the shell's report of where it
// was left; removed with what is in it.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    // The path is written into shell text and ENV, which the shell expands:
    // a TMPDIR with any other character is passed over for /tmp.
    const char* base = ::getenv("TMPDIR");
    if (!base || !*base || !plain(base)) base = "/tmp";
    std::string pattern = std::string(base) + "/kinetor-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateDirectory() {
    for (const std::string& file : files_) ::unlink(file.c_str());
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  bool made() const { return !path_.empty(); }

  // A new empty file in it, 0600; its path, or nothing.
  std::optional<std::string> makeFile(std::string_view stem) {
    if (path_.empty()) return std::nullopt;
    std::string pattern = path_ + "/" + std::string(stem) + "-XXXXXX";
    const HostFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) return std::nullopt;
    files_.push_back(pattern);
    return pattern;
  }

  static bool plain(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
             c == '.' || c == '_' || c == '-';
    });
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

bool writeWhole(const std::string& path, std::string_view text) {
  const HostFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return false;
  while (!text.empty()) {
    const ssize_t written = ::write(fd.get(), text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string readSome(const std::string& path, std::size_t limit) {
  std::string text;
  const HostFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return text;
  char buffer[4096];
  while (text.size() < limit) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The child's environment: ours with `overrides` ("NAME=value") put in.
class Environment {
 public:
  explicit Environment(const std::vector<std::string>& overrides) : texts_(overrides) {
    for (char** entry = environ; entry && *entry; ++entry) {
      const std::string_view text(*entry);
      const std::string_view name = text.substr(0, text.find('='));
      const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const std::string& o) {
        return o.size() > name.size() && o.compare(0, name.size(), name) == 0 && o[name.size()] == '=';
      });
      if (!replaced) texts_.emplace_back(text);
    }
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

bool inForeground(const HostFd& tty) { return tty && ::tcgetpgrp(tty.get()) == ::getpgrp(); }

// The terminal back in our process group, should a job-control shell have
// left another group in the foreground (one killed before it could hand the
// terminal back, for instance).
// Gives the terminal to a process group, from whichever group has it.
void giveTerminal(const HostFd& tty, pid_t group) {
  // tcsetpgrp from a background group raises SIGTTOU unless it is blocked.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(tty.get(), group);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The terminal back in our process group, should a job-control shell have
// left another group in the foreground (one killed before it could hand the
// terminal back, for instance).
void reclaimTerminal(const HostFd& tty) {
  const pid_t foreground = ::tcgetpgrp(tty.get());
  if (foreground >= 0 && foreground != ::getpgrp()) giveTerminal(tty, ::getpgrp());
}

// What the shell says when it could not run the command at all: found but
// not executable, or not found.
bool couldNotRun(int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127); }

// Holds the child's last screen until a key is typed, as terminal file
// managers do; the key itself is dropped with the rest of the input.
void waitForKey(const HostFd& tty) {
  termios cooked{};
  if (::tcgetattr(tty.get(), &cooked) != 0) return;
  termios single = cooked;
  // Ctrl-C counts as a key here, like any other.
  single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  single.c_cc[VMIN] = 1;
  single.c_cc[VTIME] = 0;
  if (::tcsetattr(tty.get(), TCSANOW, &single) != 0) return;
  char key;
  while (::read(tty.get(), &key, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(tty.get(), TCSANOW, &cooked);
}

// Forks, execs `program` with `argv` and `environment` in a process group of
// its own, made the terminal's foreground group for its run, so that Ctrl-C
// and Ctrl-Z typed for it reach it alone, and waits. Its wait status once it
// has ended, nothing when there was none.
std::optional<int> runAndWait(const char* program, const std::vector<std::string>& arguments,
                              const Environment& environment, const HostFd& tty) {
  std::vector<char*> argv;
  std::vector<std::string> texts = arguments;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  const bool wasForeground = inForeground(tty);
  const InterruptsIgnored ignored;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ignored.restoreInChild();
    ::setpgid(0, 0);
    // Here as well as in the parent, so the child never reads the terminal
    // from the background, whichever of the two runs first.
    if (wasForeground) giveTerminal(tty, ::getpid());
    // A terminal front end may ignore these for itself (and KINETOR ignores
    // SIGPIPE and SIGXFSZ); a child inherits ignored signals through exec,
    // and editors and pagers need them.
    for (const int signalNumber : {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv.data(), environment.get());
    ::_exit(127);
  }
  ::setpgid(child, child);
  if (wasForeground) giveTerminal(tty, child);
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!WIFSTOPPED(status)) break;
    // Ctrl-Z in the child: the whole of KINETOR stops with it, as it would
    // have in one process group, and goes on together with it on fg.
    if (wasForeground) giveTerminal(tty, ::getpgrp());
    ::raise(SIGTSTP);
    if (wasForeground) giveTerminal(tty, child);
    ::kill(-child, SIGCONT);
  }
  if (wasForeground) reclaimTerminal(tty);
  return status;
}

std::string baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (!name.empty() && name.front() == '-') name.erase(0, 1);
  return name;
}

std::string interactiveShell() {
  const char* shell = ::getenv("SHELL");
  if (shell && shell[0] == '/' && ::access(shell, X_OK) == 0) return shell;
  return kCommandProcessor;
}

// The user's own shell, as it would start from a terminal, with the prompt
// and the hooks that report the directory it is left in.
int runInteractiveShell() {
  const std::string shell = interactiveShell();
  const std::string kind = baseName(shell);
  PrivateDirectory directory;
  std::optional<std::string> report;
  std::vector<std::string> overrides;

  // zsh expands % escapes in its prompt, and $ only with PROMPT_SUBST; the
  // others expand parameters in PS1, as POSIX asks.
  overrides.push_back(kind == "zsh" ? "PS1=[KINETOR] %/> " : "PS1=[KINETOR] $PWD> ");

  if (kind == "bash") {
    // An interactive bash runs PROMPT_COMMAND before every prompt. ~/.bashrc
    // usually sets PS1, so the mark is put in front of whatever PS1 it set.
    report = directory.makeFile("directory");
    if (report) {
      std::string hook = "pwd -P >" + shellQuote(*report) +
                         " 2>/dev/null; case $PS1 in '[KINETOR] '*) ;; *) PS1=\"[KINETOR] $PS1\";; esac";
      if (const char* old = ::getenv("PROMPT_COMMAND"); old && *old) hook += std::string("\n") + old;
      overrides.push_back("PROMPT_COMMAND=" + hook);
    }
  } else if ((kind == "sh" || kind == "dash" || kind == "ash") && !::getenv("ENV")) {
    // An interactive POSIX sh reads no start-up file but $ENV, so pointing it
    // at ours hides none of the user's; an EXIT trap there reports where the
    // shell ends.
    report = directory.makeFile("directory");
    const auto script = directory.makeFile("env");
    if (report && script && PrivateDirectory::plain(*report) && PrivateDirectory::plain(*script) &&
        writeWhole(*script, "trap 'pwd -P >" + *report + " 2>/dev/null' EXIT\n")) {
      overrides.push_back("ENV=" + *script);
    } else {
      report.reset();
    }
  }

  const HostFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  const std::optional<int> status = runAndWait(shell.c_str(), {kind}, Environment(overrides), tty);
  if (report) {
    std::string where = readSome(*report, kMaxDirectoryReport);
    if (!where.empty() && where.back() == '\n') where.pop_back();
    // A directory removed meanwhile leaves ours as it was.
    if (!where.empty() && where.front() == '/') {
      [[maybe_unused]] const int ignored = ::chdir(where.c_str());
    }
  }
  return status ? 0 : -1;
}

}  // namespace

std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

int runHostCommand(std::string_view line, const std::string* hostFileArgument) {
  if (!hostFileArgument && dos::equalsIgnoringCase(line, kInteractiveShellLine)) return runInteractiveShell();
  std::string script(line);
  if (hostFileArgument) {
    script += ' ';
    script += shellQuote(*hostFileArgument);
  }
  const HostFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  const std::optional<int> status = runAndWait(kCommandProcessor, {"sh", "-c", script}, Environment({}), tty);
  if (!status) return -1;
  // The shell's own message would flash past under the main screen. (An
  // interactive shell's status is only that of its last command.)
  if (couldNotRun(*status) && inForeground(tty)) waitForKey(tty);
  return 0;
}

}  // namespace kinetor::platform
