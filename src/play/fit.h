// Where the picture goes on the terminal: as large as fits above the status
// line, in the screen's 4:3 shape (a 320x200 image on a 4:3 display has
// pixels 1.2 times as tall as wide), centred. Pure.
#pragma once

#include "terminal/raw_terminal.h"

namespace kinetor::play {

// A terminal cell's size in pixels, as the terminal reports it; terminals that
// report none are taken to have cells twice as tall as wide.
struct CellSize {
  int width = 8;
  int height = 16;
  bool operator==(const CellSize&) const = default;
};

// The cell size the window reports, or the default when it reports none.
CellSize cellSizeOf(const terminal::WindowSize& size);

// 1-based column and row of the top-left cell, and the size in cells.
struct Placement {
  int column = 1;
  int row = 1;
  int columns = 0;
  int rows = 0;
  bool operator==(const Placement&) const = default;
};

// `scale` 0 fits the area; N makes the picture N terminal pixels per image
// pixel across (`imageWidth` of them), or as large as fits when that is too
// large. `rows` is the area's height: the terminal's rows less the status line.
Placement fitPicture(int columns, int rows, CellSize cell, int scale, int imageWidth);

}  // namespace kinetor::play
