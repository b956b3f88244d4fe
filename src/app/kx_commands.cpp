/*
 * Answers info and export with one stderr line each, arguments unread.
 */
#include <cstdio>

#include "app/command_line.h"

namespace kinetor::app {

int runInfoCommand(std::span<char* const>) {
  std::fputs("kinetor: info is not built yet\n", stderr);
  return 1;
}

int runExportCommand(std::span<char* const>) {
  std::fputs("kinetor: export is not built yet\n", stderr);
  // Not kExitUsage, since the arguments are never judged.
  return 1;
}

}  // namespace kinetor::app
