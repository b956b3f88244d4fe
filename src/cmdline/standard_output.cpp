/*
 * Turns a failed write to standard output into a message and exit code 1.
 */
#include "cmdline/standard_output.h"

#include <cerrno>
#include <cstring>

namespace kinetor::cmdline {

bool flushed(std::FILE* out) { return std::fflush(out) == 0 && !std::ferror(out); }

int outputFailed(std::FILE* err, const CommandDescription& command) {
  // Taken before fprintf, which may change errno; 0 gives the plain "write error".
  const int error = errno;
  std::fprintf(err, "kinetor %.*s: cannot write the output: %s\n", static_cast<int>(command.name.size()),
               command.name.data(), error ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace kinetor::cmdline
