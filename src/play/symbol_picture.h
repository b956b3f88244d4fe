// A picture in symbols as cells, and the bytes that draw it: only the cells
// that differ from the picture on view, so a walking figure on a still
// background costs the figure's cells, not the window's. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/fit.h"
#include "play/graphics.h"

namespace kinetor::play {

struct SymbolCell {
  char32_t symbol = U' ';
  // 0xRRGGBB in true colour, else an index of the terminal's palette.
  std::int32_t foreground = 0;
  std::int32_t background = 0;
  bool operator==(const SymbolCell&) const = default;
};

// `columns` x `rows` cells, row by row.
struct SymbolPicture {
  int columns = 0;
  int rows = 0;
  std::vector<SymbolCell> cells;
};

// Appends to `out` the bytes that turn `before` into `after` at `place`;
// with no `before` (or one of another size) every cell is drawn. The pen is
// reset at the end.
void drawSymbols(const SymbolPicture* before, const SymbolPicture& after, const Placement& place,
                 ColourDepth colours, std::string& out);

// The picture as lines of text, for a pipe: each row from the cursor on, the
// rows parted by a reset and '\n', no cursor moves.
std::string symbolLines(const SymbolPicture& picture, ColourDepth colours);

}  // namespace kinetor::play
