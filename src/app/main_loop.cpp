#include "app/main_loop.h"

#include "dos/critical_error.h"
#include "browser/directory_listing.h"
#include "browser/drive_directory.h"
#include "screens/exit_screen.h"
#include "screens/main_screen.h"
#include "screens/status_box.h"

namespace kinetor::app {
namespace {

constexpr std::string_view kChildPrompt = "PROMPT=[KINETOR] $p$g";

// A child program can leave its own text and cursor on the screen, so both are put back before the
// next cycle.
void afterChild(MainLoop& loop) {
  loop.console.setCursorShape(terminal::CursorShape::Hidden);
  screens::drawMainScreen(loop.console, loop.app.session.language);
}

// The selected script's compile, as Enter starts it; the name is built.
void compileNamed(MainLoop& loop) {
  AppState& app = loop.app;
  screens::showStatusText(loop.console, promptText(app.session.language, Prompt::Compiling));
  // The text must be on view for the whole compile, which does not wait for keys.
  loop.console.present();
  app.session.pendingMessage = NoMessage;
  // A signal ends the program at the next present: the compile stops first,
  // so a long one is not finished for nothing.
  app.compiler.stopRequested = [&loop] { return loop.console.endRequested(); };
  app.session.pendingMessage = compiler::compileScript(app.compiler, loop.dos, app.selectedName.view());
  app.compiler.stopRequested = nullptr;
  screens::clearStatusBox(loop.console);
  if (app.session.pendingMessage == NoMessage) {
    screens::showHint(loop.console, app.session.language);
  }
  // On view before the folder is listed again, which can take a while.
  loop.console.present();
}

void compileSelected(MainLoop& loop) {
  AppState& app = loop.app;
  browser::buildSelectedName(app.entries, app.browser, app.selectedName);
  compileNamed(loop);
  app.selectedName.clear();
}

// F9: the KX file made again only when make would, then played; a compile
// that fails is reported as Enter's is, and nothing plays.
void playSelected(MainLoop& loop) {
  AppState& app = loop.app;
  browser::buildSelectedName(app.entries, app.browser, app.selectedName);
  if (compiler::compileIsDue(app.compiler, loop.dos, app.selectedName.view())) compileNamed(loop);
  if (app.session.pendingMessage == NoMessage) {
    loop.externals.runPlayer(app.compiler.outputName, loop.console, loop.dos);
    afterChild(loop);
  }
  app.selectedName.clear();
}

void runTool(MainLoop& loop, ExternalTool tool, bool withName) {
  AppState& app = loop.app;
  // Without a name the view passed on is empty, since the commands that build a name clear it
  // afterwards.
  if (withName) browser::buildSelectedName(app.entries, app.browser, app.selectedName);
  loop.externals.runExternalTool(tool, app.selectedName.view(), loop.console, loop.dos);
  app.selectedName.clear();
  afterChild(loop);
}

}  // namespace

std::unique_ptr<AppState> makeAppState() { return std::make_unique<AppState>(); }

dos::CriticalErrorGuard startUp(MainLoop& loop, std::string_view authorName) {
  AppState& app = loop.app;
  loop.console.setTextMode();
  loop.console.setCursorShape(terminal::CursorShape::Hidden);
  dos::CriticalErrorGuard handler = dos::installCriticalErrorHandler(loop.dos, app.session);
  app.programPath = loop.dos.programPath();
  loop.externals.readConfiguration(loop.dos, app.programPath);
  // Records count from 1, so 0 lies outside the page and makes browse start on its first record.
  app.browser.remembered = 0;
  app.browser.pageFirst = 1;
  loop.dos.setEnvironmentVariable(kChildPrompt);
  compiler::setAuthorName(app.compiler, authorName);
  screens::drawMainScreen(loop.console, app.session.language);
  return handler;
}

browser::CommandCode runCycle(MainLoop& loop) {
  AppState& app = loop.app;
  browser::scanDirectory(loop.dos, app.entries, app.browser);
  browser::sortEntries(app.entries, 0, static_cast<std::int16_t>(app.browser.totalEntries - 1));
  browser::BrowserContext context = loop.browserContext();
  const browser::CommandCode code = browser::browse(context);
  switch (code) {
    case browser::EnterDirectory:
      browser::enterSelectedDirectory(context);
      break;
    case browser::CompileScript:
      compileSelected(loop);
      break;
    case browser::PlayScript:
      playSelected(loop);
      break;
    case browser::DosShell:
      loop.externals.runDosShell(loop.console, loop.dos, app.session);
      afterChild(loop);
      break;
    case browser::ListScript:
      runTool(loop, ExternalTool::Lister, true);
      break;
    case browser::EditScript:
      runTool(loop, ExternalTool::Editor, true);
      break;
    case browser::NewScript:
      runTool(loop, ExternalTool::Editor, false);
      break;
    default:
      // Quit, and a drive change: the next listing shows the new drive's
      // current directory.
      break;
  }
  return code;
}

void runProgram(MainLoop& loop, std::string_view authorName) {
  // Kept in a named variable so that the critical-error handler stays installed through the cycles
  // and the exit screen.
  const dos::CriticalErrorGuard handler = startUp(loop, authorName);
  while (runCycle(loop) != browser::Quit) {
  }
  screens::showExitScreen(loop.console);
  loop.console.present();
}

}  // namespace kinetor::app
