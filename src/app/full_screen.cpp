// `kinetor` without arguments: the full-screen program in the current
// directory, on the real terminal and the host's file system.
#include <cstdio>
#include <new>
#include <string>

#include "core/author_setting.h"
#include "app/full_screen.h"
#include "app/external_programs.h"
#include "app/main_loop.h"
#include "terminal/console.h"
#include "platform/platform.h"

namespace kinetor::app {

namespace {

int runOnTerminal() {
  std::string error;
  std::unique_ptr<terminal::ConsoleBackend> terminal = platform::openPlatformConsole(error);
  if (!terminal) {
    std::fprintf(stderr, "kinetor: %s\n", error.c_str());
    return 1;
  }
  // The session, which the critical-error handler refers to, outlives the
  // services that hold the handler.
  std::unique_ptr<AppState> app = makeAppState();
  std::unique_ptr<dos::DosServices> dos = platform::makeHostDos();
  ExternalPrograms programs(platform::hostConfigurationPlaces());
  terminal::Console console(*terminal);
  MainLoop loop{console, *dos, programs, *app};
  const char* author = platform::environmentVariable(kAuthorVariable.data());
  runProgram(loop, cutAuthorName(author ? author : "", platform::localeEncoding()));
  return 0;
}

}  // namespace

int runFullScreen() {
  try {
    return runOnTerminal();
  } catch (const std::bad_alloc&) {
    // The terminal was given back on the way here, its cursor below the screen.
    std::fputs("kinetor: not enough memory to go on\n", stderr);
    return kOutOfMemoryStatus;
  }
}

}  // namespace kinetor::app
