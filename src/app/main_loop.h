// The program's spine: start-up once, then list the directory, browse it
// until a key chooses a command, carry the command out, until quit.
#pragma once

#include <memory>
#include <string>

#include "app/external_programs.h"
#include "browser/browse.h"
#include "browser/browser_state.h"
#include "compiler/compiler.h"
#include "terminal/console.h"
#include "core/message_catalogue.h"
#include "dos/dos_services.h"

namespace kinetor::app {

// Everything that lives for the whole run. The compiler's record is large:
// keep one, on the heap (makeAppState).
struct AppState {
  Session session;
  browser::EntryTable entries{};
  browser::BrowserState browser;
  browser::SelectedName selectedName;
  compiler::CompilerState compiler;
  std::string programPath;
};

std::unique_ptr<AppState> makeAppState();

struct MainLoop {
  terminal::Console& console;
  dos::DosServices& dos;
  ExternalPrograms& externals;
  AppState& app;

  browser::BrowserContext browserContext() {
    return {console, dos, app.session, app.entries, app.browser};
  }
};

// Text mode, hidden cursor, critical-error handler (installed until the
// guard goes), configuration, page 1, the children's PROMPT, the author
// field, the main screen.
[[nodiscard]] dos::CriticalErrorGuard startUp(MainLoop& loop, std::string_view authorName);

// One cycle: list, browse, carry out. Returns the command carried out.
browser::CommandCode runCycle(MainLoop& loop);

// Start-up, cycles until quit, the exit screen.
void runProgram(MainLoop& loop, std::string_view authorName);

}  // namespace kinetor::app
