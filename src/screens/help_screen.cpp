/*
 * Draws the function-key menu on a panel over the current screen and holds it until a key is
 * pressed. The screen is saved first, then the panel colours, the menu lines and the prompt go on
 * in that order.
 */
#include "screens/help_screen.h"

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

}  // namespace

void showHelp(terminal::Console& console, Language language) {
  console.saveScreen();
  console.fillCells(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, ' ', terminal::CellPlane::Character);
  console.fillCells(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, terminal::kAttrBackground,
                    terminal::CellPlane::Attribute);
  // Follows the panel's colour fill, which covers columns 10 to 13 too and would wipe the band
  // out.
  console.fillCells(kKeyBandLeft, kPanelTop, kKeyBandRight, kPanelBottom, terminal::kAttrKeyBand,
                    terminal::CellPlane::Attribute);
  // Thirteen lines from row 8: the last one lands on row 20, below the panel.
  for (int entry = 0; entry < kMenuEntries; ++entry) {
    console.putText(kMenuColumn, kMenuFirstRow + entry, menuText(language, static_cast<MenuEntry>(entry)));
  }
  // The prompt goes to the StatusBox, on row 20 like the last menu line but from column 37 on.
  showStatusText(console, promptText(language, Prompt::PressAnyKey));
  console.readKey();
  console.restoreScreen();
  console.restoreScreen();
}

}  // namespace kinetor::screens
