/*
 * Turns a grid of coloured symbols into terminal text, either as plain lines or as cursor moves
 * that touch only the cells that changed. Both ways send their cells through a Pen, which
 * remembers the colours last set and writes a colour sequence only when one differs. A Pen is
 * therefore right only while nothing else changes the terminal's colours.
 */
#include "play/symbol_picture.h"

#include <optional>

#include "core/utf8.h"

namespace kinetor::play {
namespace {

// One colour's SGR parameters: 38;2;r;g;b, 38;5;n, or 30-37 and 90-97 (the
// background 48, and 40-47 and 100-107).
void appendColour(std::string& out, std::int32_t colour, bool foreground, ColourDepth depth) {
  // The depth decides how `colour` is read: as 0xRRGGBB, where 0xFF8000 gives 38;2;255;128;0, or
  // as a palette index in its low bits.
  switch (depth) {
    case ColourDepth::TrueColour:
      out += foreground ? "38;2;" : "48;2;";
      out += std::to_string((colour >> 16) & 0xFF) + ";" + std::to_string((colour >> 8) & 0xFF) + ";" +
             std::to_string(colour & 0xFF);
      return;
    case ColourDepth::Colours256:
      out += (foreground ? "38;5;" : "48;5;") + std::to_string(colour & 0xFF);
      return;
    case ColourDepth::Colours16: {
      const int index = colour & 0x0F;
      // Indexes 8 to 15 have their own base: foreground 9 gives 91, background 3 gives 43.
      const int base = index < 8 ? (foreground ? 30 : 40) : (foreground ? 90 : 100);
      out += std::to_string(base + index % 8);
      return;
    }
  }
}

// Sets the colours that differ from the pen's, then writes the symbol.
struct Pen {
  // Both start as none, which equals no colour, so the first cell sets both.
  std::optional<std::int32_t> foreground;
  std::optional<std::int32_t> background;

  void write(const SymbolCell& cell, ColourDepth colours, std::string& out) {
    const bool newForeground = foreground != cell.foreground;
    const bool newBackground = background != cell.background;
    if (newForeground || newBackground) {
      out += "\x1b[";
      if (newForeground) appendColour(out, cell.foreground, true, colours);
      if (newForeground && newBackground) out += ';';
      if (newBackground) appendColour(out, cell.background, false, colours);
      out += 'm';
      foreground = cell.foreground;
      background = cell.background;
    }
    utf8::append(out, cell.symbol);
  }
};

}  // namespace

std::string symbolLines(const SymbolPicture& picture, ColourDepth colours) {
  std::string out;
  for (int y = 0; y < picture.rows; ++y) {
    // The reset comes before the newline so that a background does not run on past the row. It
    // also undoes the colours, hence a new Pen for each row. The last row ends without a reset.
    if (y > 0) out += "\x1b[0m\n";
    Pen pen;
    for (int x = 0; x < picture.columns; ++x) {
      pen.write(picture.cells[static_cast<std::size_t>(y * picture.columns + x)], colours, out);
    }
  }
  return out;
}

void drawSymbols(const SymbolPicture* before, const SymbolPicture& after, const Placement& place,
                 ColourDepth colours, std::string& out) {
  // Cells can be compared only between grids of the same size; otherwise the whole picture is
  // drawn.
  if (before != nullptr && (before->columns != after.columns || before->rows != after.rows)) before = nullptr;
  Pen pen;
  int cursorRow = 0;
  int cursorColumn = 0;  // 0: unknown
  bool wrote = false;
  for (int y = 0; y < after.rows; ++y) {
    for (int x = 0; x < after.columns; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * after.columns + x);
      const SymbolCell& cell = after.cells[at];
      if (before != nullptr && before->cells[at] == cell) continue;
      const int row = place.row + y;
      const int column = place.column + x;
      // Writing a symbol moves the cursor one column on, so neighbours need no move: changes in
      // columns 5, 6 and 9 of a row cost two, at 5 and 9.
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
      }
      pen.write(cell, colours, out);
      cursorRow = row;
      cursorColumn = column + 1;
      wrote = true;
    }
  }
  // An unchanged picture adds nothing at all to `out`.
  if (wrote) out += "\x1b[0m";
}

}  // namespace kinetor::play
