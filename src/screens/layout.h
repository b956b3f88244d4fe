// Where everything stands on the 80x25 main screen, in 1-based columns and
// rows. Every drawing and every reader of the screen takes its places here.
#pragma once

namespace kinetor::screens {

struct Box {
  int left, top, right, bottom;
};

// The banner box and the program's name in it.
inline constexpr Box kBannerBox{8, 2, 72, 4};
inline constexpr int kProgramNameColumn = 10;
inline constexpr int kProgramNameRow = 3;

// The grid box: four columns of nine records inside a frame.
inline constexpr Box kGridBox{6, 7, 74, 17};
inline constexpr int kGridColumns = 4;
inline constexpr int kGridRows = 9;
inline constexpr int kGridFirstRow = kGridBox.top + 1;  // records on rows 8 to 16
inline constexpr int kGridCellWidth = 16;                // the bar's width
inline constexpr int kGridColumnStep = kGridCellWidth + 1;  // and a separator

// Grid column c (1 to 4): where its bar starts (7, 24, 41, 58) and where its
// text does, one cell in.
constexpr int gridBarColumn(int c) { return kGridBox.left + 1 + (c - 1) * kGridColumnStep; }
constexpr int gridTextColumn(int c) { return gridBarColumn(c) + 1; }
constexpr int gridRow(int r) { return kGridFirstRow + r - 1; }  // r from 1 to 9

// The StatusBox, through which the program speaks.
inline constexpr int kStatusRow = 20;
inline constexpr int kStatusFirstColumn = 37;
inline constexpr int kStatusLastColumn = 78;
inline constexpr int kStatusWidth = kStatusLastColumn - kStatusFirstColumn + 1;  // 42

// The bottom box: the current-directory label and the path behind it.
inline constexpr Box kBottomBox{4, 23, 76, 24};
inline constexpr int kPathRow = 23;
inline constexpr int kLabelColumn = 6;
inline constexpr int kPathColumn = 27;
inline constexpr int kPathCells = 46;  // texts of 46 or more are not shown

static_assert(gridBarColumn(kGridColumns) + kGridCellWidth == kGridBox.right);

}  // namespace kinetor::screens
