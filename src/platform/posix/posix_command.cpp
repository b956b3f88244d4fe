#include "platform/posix/posix_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/dos_path.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/terminal_io.h"

extern char** environ;

namespace kinetor::platform {
namespace {

constexpr std::string_view kInteractiveShellLine = "command.com";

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

bool inForeground(const HostFd& tty) { return tty && ::tcgetpgrp(tty.get()) == ::getpgrp(); }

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

}  // namespace

ChildEnvironment::ChildEnvironment(const std::vector<std::string>& overrides) : texts_(overrides) {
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

HostFd openControllingTerminal() { return HostFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)); }

std::optional<int> runInForeground(const char* program, const std::vector<std::string>& arguments,
                                   const ChildEnvironment& environment, const HostFd& tty, int errorFd) {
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
    if (errorFd >= 0) ::dup2(errorFd, STDERR_FILENO);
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
    stopByDefault(/*wholeGroup=*/false);
    if (wasForeground) giveTerminal(tty, child);
    ::kill(-child, SIGCONT);
  }
  if (wasForeground) reclaimTerminal(tty);
  return status;
}

int runProgramAgain(std::string_view command, const std::string& hostFile) {
  // The running program's file, even should it have been replaced meanwhile.
  constexpr char kThisProgram[] = "/proc/self/exe";
  // The line of the screen below the program's 25 rows, where a message does
  // not cover the screen it leaves behind.
  constexpr std::string_view kBelowScreen = "\x1b[25;1H\r\n";
  // A terminal whose output is stopped (^S) does not hold the program.
  constexpr int kMessageWriteMs = 1000;
  const HostFd errors(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  const HostFd tty = openControllingTerminal();
  const std::optional<int> status = runInForeground(kThisProgram, {"kinetor", std::string(command), "--", hostFile},
                                                    ChildEnvironment({}), tty, errors ? errors.get() : -1);
  if (!status) return -1;
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return 0;
  if (WIFEXITED(*status) && tty && inForeground(tty)) {
    // Without a file to keep it in, it went to the terminal as it came.
    if (errors) {
      std::string said(kBelowScreen);
      char chunk[512];
      ssize_t count;
      ::lseek(errors.get(), 0, SEEK_SET);
      while ((count = ::read(errors.get(), chunk, sizeof chunk)) > 0) said.append(chunk, static_cast<std::size_t>(count));
      // Its last line stays on the terminal's last row, the screen above it.
      if (said.back() == '\n') said.pop_back();
      writeBytesBestEffort(tty.get(), said, kMessageWriteMs);
    }
    waitForKey(tty);
  }
  return 1;
}

int runHostCommand(std::string_view line, const std::string* hostFileArgument) {
  if (!hostFileArgument && dos::equalsIgnoringCase(line, kInteractiveShellLine)) return runInteractiveShell();
  std::string script(line);
  if (hostFileArgument) {
    script += ' ';
    script += shellQuote(*hostFileArgument);
  }
  const HostFd tty = openControllingTerminal();
  const std::optional<int> status =
      runInForeground(kCommandProcessor, {"sh", "-c", script}, ChildEnvironment({}), tty);
  if (!status) return -1;
  // The shell's own message would flash past under the main screen. (An
  // interactive shell's status is only that of its last command.)
  if (couldNotRun(*status) && inForeground(tty)) waitForKey(tty);
  return 0;
}

}  // namespace kinetor::platform
