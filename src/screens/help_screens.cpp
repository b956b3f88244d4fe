/*
 * Draws the help menu, asks the quit question and clears the screen at exit. Help works on a saved
 * screen and puts it back, while the quit question changes only the StatusBox and tidies it up
 * itself when the answer is no. After a yes the question is left standing, and showExitScreen
 * blanks it along with the rest of rows 6 to 25.
 */
#include "screens/help_screens.h"

#include "screens/status_box.h"

namespace kinetor::screens {

namespace {

constexpr int kPanelLeft = 1;
constexpr int kPanelRight = 75;
constexpr int kPanelTop = 7;
constexpr int kPanelBottom = 18;
constexpr int kKeyBandLeft = 10;
constexpr int kKeyBandRight = 13;
constexpr int kMenuColumn = 10;
constexpr int kMenuFirstRow = 8;

// Positions in the prompt texts, passed to promptText as plain numbers.
constexpr int kPressAnyKeyPrompt = 10;
constexpr int kQuitPrompt = 15;

constexpr terminal::KeyCode kKeyYes = 'Y';
constexpr terminal::KeyCode kKeySi = 'S';

constexpr int kExitFirstRow = 6;
constexpr int kExitCursorRow = 24;

}  // namespace

void showHelp(terminal::Console& console, Language language) {
  // Must come before the first fill: the menu and the prompt also write outside the panel, so only
  // a copy of the screen can bring everything back.
  console.saveScreen();
  console.fillCells(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, ' ', terminal::CellPlane::Character);
  console.fillCells(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, terminal::kAttrBackground,
                    terminal::CellPlane::Attribute);
  // Painted over the panel's background, so it has to come second.
  console.fillCells(kKeyBandLeft, kPanelTop, kKeyBandRight, kPanelBottom, terminal::kAttrKeyBand,
                    terminal::CellPlane::Attribute);
  // Thirteen lines from row 8: the last one lands on row 20, below the panel.
  for (int entry = 0; entry < kMenuEntries; ++entry) {
    console.putText(kMenuColumn, kMenuFirstRow + entry, menuText(language, entry));
  }
  showStatusText(console, promptText(language, kPressAnyKeyPrompt));
  console.readKey();
  console.restoreScreen();
}

bool confirmQuit(terminal::Console& console, Language language) {
  showStatusText(console, promptText(language, kQuitPrompt));
  // Raising the key to upper case lets one comparison accept both cases.
  const terminal::KeyCode key = terminal::toUpperKey(console.readKey());
  // Any language but English takes 'S', so 'Y' counts as a no there.
  const terminal::KeyCode yes = language == Language::English ? kKeyYes : kKeySi;
  if (key == yes) return true;  // the question stays up until the exit screen
  clearStatusBox(console);
  showHint(console, language);
  return false;
}

void showExitScreen(terminal::Console& console) {
  console.setBorderColour(0);
  // Starts at row 6, below the banner box and its shadow, which ends on row 5.
  console.fillCells(1, kExitFirstRow, terminal::kColumns, terminal::kRows, ' ', terminal::CellPlane::Character);
  console.fillCells(1, kExitFirstRow, terminal::kColumns, terminal::kRows, terminal::kAttrExit, terminal::CellPlane::Attribute);
  console.moveCursor(1, kExitCursorRow);
  console.setCursorShape(terminal::CursorShape::Normal);
}

}  // namespace kinetor::screens
