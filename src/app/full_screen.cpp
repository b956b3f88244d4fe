// `kinetor` without arguments: the full-screen program in the current
// directory, on the real terminal and the host's file system.
#include <cstdio>
#include <string>

#include "app/author_setting.h"
#include "app/command_line.h"
#include "app/external_programs.h"
#include "app/main_loop.h"
#include "console/console.h"
#include "console/terminal_backend.h"
#include "dos/posix_dos.h"

namespace kinetor::app {

int runFullScreen(const char*) {
  std::string error;
  std::unique_ptr<console::TerminalBackend> terminal = console::openTerminal(error);
  if (!terminal) {
    std::fprintf(stderr, "kinetor: %s\n", error.c_str());
    return 1;
  }
  dos::PosixDos dos;
  ExternalPrograms programs;
  std::unique_ptr<AppState> app = makeAppState();
  console::Console console(*terminal);
  MainLoop loop{console, dos, programs, *app};
  runProgram(loop, authorFromEnvironment());
  return 0;
}

}  // namespace kinetor::app
