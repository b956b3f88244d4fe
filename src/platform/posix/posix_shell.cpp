#include "platform/posix/posix_shell.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/posix/host_fd.h"
#include "platform/posix/posix_command.h"

namespace kinetor::platform {
namespace {

constexpr std::size_t kMaxDirectoryReport = 16384;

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

}  // namespace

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

  const HostFd tty = openControllingTerminal();
  const std::optional<int> status = runInForeground(shell.c_str(), {kind}, ChildEnvironment(overrides), tty);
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

}  // namespace kinetor::platform
