// Reading KINETOR's main screen off a pseudo-terminal: the grid's records,
// the highlight bar and the status box, where the program puts them.
#pragma once

#include <string>

#include "screens/layout.h"
#include "support/pty_terminal.h"

namespace kinetor::test::main_screen {

// Where the text of record k (1-based, within its page) starts: pages fill
// each column top to bottom, then the next column.
inline int textColumn(int record) {
  return screens::gridTextColumn((record - 1) % (screens::kGridRows * screens::kGridColumns) / screens::kGridRows + 1);
}
inline int textRow(int record) { return screens::gridRow((record - 1) % screens::kGridRows + 1); }

inline std::string cell(PtyTerminal& term, int record, int length = 9) {
  return term.text(textColumn(record), textRow(record), length);
}

// The bar of a record is lit when its cells are white on red.
inline bool lit(PtyTerminal& term, int record) {
  return term.background(textColumn(record) - 1, textRow(record)) == PcColour::Red;
}

// The status box's text, trimmed.
inline std::string status(PtyTerminal& term) {
  std::string text = term.text(screens::kStatusFirstColumn, screens::kStatusRow, screens::kStatusWidth);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline bool waitForStatus(PtyTerminal& term, const std::string& text) {
  return term.waitUntil([&] { return status(term) == text; });
}

}  // namespace kinetor::test::main_screen
