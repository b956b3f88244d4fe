/*
 * Paints the main screen in layers: a blank field, the shadowed boxes, the grid's lines, then the
 * texts. Characters and colours are separate planes, and drawShadowBox leaves the characters
 * inside a box alone, so the blanks laid down first serve as its interior. drawInfoLines also
 * works on its own, to renew the texts that depend on the language without redrawing the boxes.
 */
#include "screens/main_screen.h"

#include <string>

#include "screens/status_box.h"

namespace kinetor::screens {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kShadowTop = 0xDC;     // lower half block, beside the top row
constexpr std::uint8_t kShadowSide = 0xDB;    // full block
constexpr std::uint8_t kShadowBottom = 0xDF;  // upper half block, under the box

constexpr std::uint8_t kBorderBlue = 1;

constexpr int kGridLeft = kGridBox.left;
constexpr int kGridTop = kGridBox.top;
constexpr int kGridRight = kGridBox.right;
constexpr int kGridBottom = kGridBox.bottom;
constexpr int kGridJoints = kGridColumns;  // three column joints and the right corner

constexpr std::string_view kProgramName = "KINETOR";

// One frame line: a corner, then four runs of sixteen horizontals each ended
// by a joint, the last joint being the other corner.
std::string frameLine(char left, char joint, char right) {
  // The line is 1 + 4 * 17 = 69 cells long, which spans columns 6 to 74 of the grid box exactly.
  std::string line(1, left);
  for (int run = 1; run <= kGridJoints; ++run) {
    line.append(kGridCellWidth, static_cast<char>(0xC4));
    line.push_back(run < kGridJoints ? joint : right);
  }
  return line;
}

}  // namespace

void drawShadowBox(terminal::Console& console, int col1, int row1, int col2, int row2, std::uint8_t attribute) {
  // Colours a rectangle shifted by one cell each way. The box's own colour then covers the
  // overlap, leaving only the right and bottom edges as shadow, so these two fills cannot be
  // swapped.
  console.fillCells(col1 + 1, row1, col2 + 1, row2 + 1, terminal::kAttrShadow, terminal::CellPlane::Attribute);
  console.fillCells(col1, row1, col2, row2, attribute, terminal::CellPlane::Attribute);
  // Half blocks make the shadow start half a cell down and end half a cell below the box. For the
  // banner box, columns 8 to 72 and rows 2 to 4, the bottom strip is row 5 from column 9 to 73.
  console.fillCells(col1 + 1, row2 + 1, col2 + 1, row2 + 1, kShadowBottom, terminal::CellPlane::Character);
  console.fillCells(col2 + 1, row1, col2 + 1, row1, kShadowTop, terminal::CellPlane::Character);
  console.fillCells(col2 + 1, row1 + 1, col2 + 1, row2, kShadowSide, terminal::CellPlane::Character);
}

void drawGridFrame(terminal::Console& console) {
  console.putText(kGridLeft, kGridTop,
                  frameLine(static_cast<char>(0xDA), static_cast<char>(0xC2), static_cast<char>(0xBF)));
  console.putText(kGridLeft, kGridBottom,
                  frameLine(static_cast<char>(0xC0), static_cast<char>(0xC1), static_cast<char>(0xD9)));
  // Steps through columns 6, 23, 40, 57 and 74, the same places where frameLine puts its corners
  // and joints. Rows 7 and 17 are left out to keep those intact.
  for (int col = kGridLeft; col <= kGridRight; col += kGridColumnStep) {
    console.fillCells(col, kGridTop + 1, col, kGridBottom - 1, 0xB3, terminal::CellPlane::Character);
  }
}

void drawInfoLines(terminal::Console& console, Language language) {
  console.putText(kLabelColumn, kPathRow, promptText(language, Prompt::CurrentDirectory));
  // The hint covers only its own length, so a longer text from before would show at its sides
  // without this.
  clearStatusBox(console);
  showHint(console, language);
}

void drawBanner(terminal::Console& console, Language language) {
  console.putText(kProgramNameColumn, kProgramNameRow, kProgramName);
  drawInfoLines(console, language);
}

void drawMainScreen(terminal::Console& console, Language language) {
  console.setBorderColour(kBorderBlue);
  // Covers all 80x25 cells, so it must precede everything else drawn here.
  console.fillCells(1, 1, terminal::kColumns, terminal::kRows, kBlank, terminal::CellPlane::Character);
  console.fillCells(1, 1, terminal::kColumns, terminal::kRows, terminal::kAttrBackground, terminal::CellPlane::Attribute);
  drawShadowBox(console, kBannerBox.left, kBannerBox.top, kBannerBox.right, kBannerBox.bottom, terminal::kAttrBox);
  drawShadowBox(console, kGridLeft, kGridTop, kGridRight, kGridBottom, terminal::kAttrBox);
  drawShadowBox(console, kBottomBox.left, kBottomBox.top, kBottomBox.right, kBottomBox.bottom, terminal::kAttrBox);
  drawShadowBox(console, kStatusFirstColumn, kStatusRow, kStatusLastColumn, kStatusRow,
                terminal::kAttrStatusBox);
  // Comes after the boxes: the frame supplies characters only, on the colours drawShadowBox has
  // set.
  drawGridFrame(console);
  drawBanner(console, language);
  showHint(console, language);
}

}  // namespace kinetor::screens
