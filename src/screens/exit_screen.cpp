#include "screens/exit_screen.h"

namespace kinetor::screens {

namespace {

constexpr int kExitFirstRow = 6;
constexpr int kExitCursorRow = 24;

}  // namespace

void showExitScreen(terminal::Console& console) {
  console.setBorderColour(0);
  // The shell goes on below in its own colours: grey on black in the
  // terminal's defaults leaves no patches around what it writes.
  console.showInTerminalColours(terminal::kAttrExit);
  console.fillCells(1, kExitFirstRow, terminal::kColumns, terminal::kRows, ' ', terminal::CellPlane::Character);
  console.fillCells(1, kExitFirstRow, terminal::kColumns, terminal::kRows, terminal::kAttrExit, terminal::CellPlane::Attribute);
  console.moveCursor(1, kExitCursorRow);
  console.setCursorShape(terminal::CursorShape::Normal);
}

}  // namespace kinetor::screens
