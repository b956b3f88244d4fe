// Running a command line on the host for the DOS services' runCommand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell_quote.h"
#include "platform/posix/host_fd.h"

namespace kinetor::platform {

// What runs a command line, and the shell of last resort.
inline constexpr char kCommandProcessor[] = "/bin/sh";

// Runs `line` through /bin/sh -c in the current directory and environment and
// waits for it. `hostFileArgument`, when given, is a host file name appended
// to the line after one blank, quoted so that no character in it can be read
// by the shell as syntax. The line "command.com" (any case) starts the user's
// interactive shell instead (posix_shell.h).
// The child runs in a process group of its own, the terminal's foreground
// group while it runs, so Ctrl-C reaches it alone; SIGINT and SIGQUIT are
// ignored here meanwhile, as system(3) does. When /bin/sh says it could not
// run the command (126, 127), its message stays on view until a key.
// 0 when the command ran and ended (its own exit status is not the caller's
// concern), -1 when it could not be started.
int runHostCommand(std::string_view line, const std::string* hostFileArgument);

// Runs this program's own file again as `kinetor COMMAND -- HOSTFILE`, in the
// foreground as runInForeground runs it. Its error output is kept aside and,
// when it ends with a status other than 0, shown on a line below the screen
// until a key is typed; one a signal ended has nothing to show. 0 when it
// ended with 0, 1 when it did not, -1 when it could not be started.
int runProgramAgain(std::string_view command, const std::string& hostFile);

// A child's environment: ours with `overrides` ("NAME=value") put in.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const std::vector<std::string>& overrides);
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The controlling terminal, whatever standard input and output are; none
// without one.
HostFd openControllingTerminal();

// Forks, execs `program` with `arguments` and `environment` in a process
// group of its own, made the foreground group of the terminal `tty` (when we
// have it) for its run, so that Ctrl-C and Ctrl-Z typed for it reach it
// alone, and waits. `errorFd`, when given, is the child's standard error.
// Its wait status once it has ended, nothing when there was none.
std::optional<int> runInForeground(const char* program, const std::vector<std::string>& arguments,
                                   const ChildEnvironment& environment, const HostFd& tty, int errorFd = -1);

}  // namespace kinetor::platform
