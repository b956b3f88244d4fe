/*
 * Draws the help panel, the quit question and the closing screen on the Console. Help saves the
 * screen and puts it back after a key, while the quit question uses only the status box and brings
 * back the hint when refused.
 */
#include "console/help_screens.h"

#include "console/status_box.h"

namespace kinetor::console {

namespace {

constexpr int kPanelLeft = 1;
constexpr int kPanelRight = 75;
constexpr int kPanelTop = 7;
constexpr int kPanelBottom = 18;
// The band spans columns 10 to 13 and the menu lines start at column 10, so the first four
// characters of each fall within it.
constexpr int kKeyBandLeft = 10;
constexpr int kKeyBandRight = 13;
constexpr int kMenuColumn = 10;
constexpr int kMenuFirstRow = 8;

constexpr int kPressAnyKeyPrompt = 10;
constexpr int kQuitPrompt = 15;

constexpr KeyCode kKeyYes = 'Y';
constexpr KeyCode kKeySi = 'S';

constexpr int kExitFirstRow = 6;
constexpr int kExitCursorRow = 24;

}  // namespace

void showHelp(Console& console, Language language) {
  console.saveScreen();
  console.fillCells(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, ' ', CellPlane::Character);
  console.fillCells(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kAttrBackground,
                    CellPlane::Attribute);
  // Painted after the panel's background, which covers the same columns and would wipe out the
  // band.
  console.fillCells(kKeyBandLeft, kPanelTop, kKeyBandRight, kPanelBottom, kAttrKeyBand,
                    CellPlane::Attribute);
  // Thirteen lines from row 8: the last one lands on row 20, below the panel.
  for (int entry = 0; entry < kMenuEntries; ++entry) {
    console.putText(kMenuColumn, kMenuFirstRow + entry, menuText(language, entry));
  }
  showStatusText(console, promptText(language, kPressAnyKeyPrompt));
  console.readKey();
  console.restoreScreen();
}

bool confirmQuit(Console& console, Language language) {
  showStatusText(console, promptText(language, kQuitPrompt));
  // Folded to upper case, so "y" and "Y" both count; any other key means no.
  const KeyCode key = toUpperKey(console.readKey());
  const KeyCode yes = language == Language::English ? kKeyYes : kKeySi;
  if (key == yes) return true;  // the question stays up until the exit screen
  clearStatusBox(console);
  showHint(console, language);
  return false;
}

void showExitScreen(Console& console) {
  console.setBorderColour(0);
  // Clears from row 6 down; the rows above keep their content.
  console.fillCells(1, kExitFirstRow, kColumns, kRows, ' ', CellPlane::Character);
  console.fillCells(1, kExitFirstRow, kColumns, kRows, kAttrExit, CellPlane::Attribute);
  console.moveCursor(1, kExitCursorRow);
  console.setCursorShape(CursorShape::Normal);
}

}  // namespace kinetor::console
