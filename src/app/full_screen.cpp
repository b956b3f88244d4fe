#include <cstdio>

#include "app/command_line.h"

namespace kinetor::app {

int runFullScreen(const char*) {
  std::fputs("kinetor: the full-screen program is not built yet\n", stderr);
  return 1;
}

}  // namespace kinetor::app
