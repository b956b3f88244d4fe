/*
 * Answers the compile subcommand with one stderr line and status 1.
 */
#include <cstdio>

#include "app/command_line.h"

namespace kinetor::app {

int runCompileCommand(std::span<char* const>) {
  std::fputs("kinetor: compile is not built yet\n", stderr);
  return 1;
}

}  // namespace kinetor::app
