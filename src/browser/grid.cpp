#include "browser/grid.h"

#include <algorithm>

namespace kinetor::browser {

int drawPage(terminal::Console& console, const EntryTable& entries, BrowserState& state) {
  // The record after the last listed one is always empty: walking back from
  // the hint over empty records lands on the listing's last page at worst.
  int h = std::clamp<int>(state.pageFirst, 0, kEntryTableSize - 1);
  while (h > 0 && entries[h].empty()) --h;
  state.pageFirst = static_cast<std::int16_t>(h / kPageSize * kPageSize + 1);

  for (int c = 1; c <= kGridColumns; ++c) {
    console.fillCells(barColumn(c), kFirstGridRow, barColumn(c) + kBarWidth - 1,
                      kFirstGridRow + kRowsPerColumn - 1, ' ', terminal::CellPlane::Character);
  }
  int count = 0;
  for (int c = 1; c <= kGridColumns; ++c) {
    for (int r = 1; r <= kRowsPerColumn; ++r) {
      const std::string_view text =
          recordText(entries, state.pageFirst + kRowsPerColumn * (c - 1) + (r - 1));
      if (text.empty()) continue;
      console.putText(textColumn(c), kFirstGridRow + r - 1, text);
      ++count;
    }
  }
  return count;
}

void highlightCell(terminal::Console& console, int index, bool on) {
  const int c0 = (index - 1) / kRowsPerColumn % kGridColumns;
  const int r0 = (index - 1) % kRowsPerColumn;
  const int column = barColumn(c0 + 1);
  const int row = kFirstGridRow + r0;
  console.fillCells(column, row, column + kBarWidth - 1, row, on ? kBarOn : kBarOff,
                    terminal::CellPlane::Attribute);
}

}  // namespace kinetor::browser
