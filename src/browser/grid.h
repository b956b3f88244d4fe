// The four-column grid of the main screen: a page of 36 records, filled down
// each column first, and the highlight bar over one of them.
#pragma once

#include "browser/browser_state.h"
#include "screens/layout.h"
#include "terminal/console.h"

namespace kinetor::browser {

inline constexpr int kFirstGridRow = screens::kGridFirstRow;
inline constexpr std::uint8_t kBarOn = terminal::kAttrHighlight;  // white on red
inline constexpr std::uint8_t kBarOff = terminal::kAttrBox;       // the grid box's colour

// Screen column where grid column c's (1 to 4) bar starts, and where its text does.
constexpr int barColumn(int c) { return screens::gridBarColumn(c); }
constexpr int textColumn(int c) { return screens::gridTextColumn(c); }
inline constexpr int kBarWidth = screens::kGridCellWidth;

// Turns pageFirst into the start of the page to show, writes that page's
// texts into the bars and returns how many of its cells hold a record.
int drawPage(terminal::Console& console, const EntryTable& entries, BrowserState& state);

// Colours the bar of the 1-based record `index`; its place within its page
// decides the cell, so the same call serves every page.
void highlightCell(terminal::Console& console, int index, bool on);

}  // namespace kinetor::browser
