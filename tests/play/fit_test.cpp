#include "play/fit.h"

#include <gtest/gtest.h>

namespace kinetor::play {
namespace {

struct Case {
  const char* name;
  int columns, rows;
  CellSize cell;
  int scale, imageWidth;
  Placement expected;
};

// Worked by hand: a picture w cells wide of cells cw x ch is 4:3 when it is
// round(w * cw * 3 / (ch * 4)) rows tall.
TEST(Fit, ThePictureIsAsLargeAsFitsIn43AndCentred) {
  const Case cases[] = {
      // 80x24 above the status line, cells 1:2: 64 columns make 24 rows.
      {"80x25 terminal", 80, 24, {8, 16}, 0, 320, {9, 1, 64, 24}},
      // 200x59: 157 columns make 58.9, so 59 rows.
      {"200x60 terminal", 200, 59, {8, 16}, 0, 320, {22, 1, 157, 59}},
      // A wide short window: the height limits, 26 columns make 9.75 rows.
      {"wide", 200, 10, {8, 16}, 0, 320, {88, 1, 26, 10}},
      // A tall narrow one: the width limits, 40 columns make 15 rows.
      {"tall", 40, 50, {8, 16}, 0, 320, {1, 18, 40, 15}},
      // Cells of 10x20 pixels are 1:2 too.
      {"reported cells", 80, 24, {10, 20}, 0, 320, {9, 1, 64, 24}},
      // Square cells: 32 columns make 24 rows.
      {"square cells", 80, 24, {10, 10}, 0, 320, {25, 1, 32, 24}},
      // Scale 1 of a 160-pixel image with 8-pixel cells: 20 columns, 8 rows.
      {"scale 1", 80, 24, {8, 16}, 1, 160, {31, 9, 20, 8}},
      {"scale 2", 80, 24, {8, 16}, 2, 160, {21, 5, 40, 15}},
      // Too large a scale is as large as fits.
      // Cells 9 pixels wide: 160 pixels are 17.8 cells, so 18 columns, and
      // 18 * 9 * 3 / (18 * 4) = 6.75 rows, so 7.
      {"scale 1, 9-pixel cells", 80, 24, {9, 18}, 1, 160, {32, 9, 18, 7}},
      // 3 * 80 = 240 pixels are 26.7 cells, so 27 columns; 10.1 rows, so 10.
      {"scale 3, 9-pixel cells", 80, 24, {9, 18}, 3, 80, {27, 8, 27, 10}},
      {"scale past the window", 80, 24, {8, 16}, 16, 320, {9, 1, 64, 24}},
      {"one cell", 1, 1, {8, 16}, 0, 320, {1, 1, 1, 1}},
      {"no room", 0, 24, {8, 16}, 0, 320, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement placement = fitPicture(c.columns, c.rows, c.cell, c.scale, c.imageWidth);
    EXPECT_EQ(placement.column, c.expected.column);
    EXPECT_EQ(placement.row, c.expected.row);
    EXPECT_EQ(placement.columns, c.expected.columns);
    EXPECT_EQ(placement.rows, c.expected.rows);
  }
}

TEST(Fit, CellSizeComesFromTheWindowsPixelsWhenItHasThem) {
  EXPECT_EQ(cellSizeOf({80, 25, 800, 500}), (CellSize{10, 20}));
  EXPECT_EQ(cellSizeOf({80, 25, 0, 0}), (CellSize{8, 16}));
  EXPECT_EQ(cellSizeOf({80, 25, 40, 500}), (CellSize{8, 16}));  // fewer pixels than cells: nonsense
}

}  // namespace
}  // namespace kinetor::play
