/*
 * Runs a command line through /bin/sh in a child process and waits for it to end; the result tells
 * whether fork and wait worked, not how the command exited.
 */
#include "dos/posix_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kinetor::dos {

int runHostCommand(std::string_view line, const std::string* hostFileArgument) {
  // The file reaches the shell as "$1", never as part of the script text.
  std::string script(line);
  if (hostFileArgument) script += " \"$1\"";
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (hostFileArgument) {
      ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", hostFileArgument->c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait with EINTR while the child still runs, so only other errors
  // give up.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

}  // namespace kinetor::dos
