#include "terminal/text_screen.h"

#include <algorithm>

namespace kinetor::terminal {

namespace {

// Cells are addressed as offsets into the 4000 bytes, as on the PC, so a
// column past 80 runs on into the next row; nothing is ever written outside
// the buffer.
void store(TextScreen& screen, int at, std::uint8_t value) {
  if (at >= 0 && at < kScreenBytes) screen.bytes[static_cast<std::size_t>(at)] = value;
}

}  // namespace

void fillCells(TextScreen& screen, int col1, int row1, int col2, int row2, std::uint8_t value,
               CellPlane plane) {
  // The spans are tested as offsets, signed, so an inverted rectangle writes nothing.
  const int start = TextScreen::offset(col1, row1) + static_cast<int>(plane);
  for (int rowOffset = 0; (row2 - row1) * 160 >= rowOffset; rowOffset += 160) {
    for (int colOffset = 0; (col2 - col1) * 2 >= colOffset; colOffset += 2) {
      store(screen, start + rowOffset + colOffset, value);
    }
  }
}

void putText(TextScreen& screen, int col, int row, std::string_view text) {
  // A zero byte ends the text, as in the zero-terminated texts of the screens.
  const std::size_t length = std::min(text.size(), text.find('\0'));
  const int start = TextScreen::offset(col, row);
  for (std::size_t i = 0; i < length && i < static_cast<std::size_t>(kScreenBytes); ++i) {
    store(screen, start + 2 * static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
  }
}

}  // namespace kinetor::terminal
