// The browser's records: the listing of the current directory, where the user
// is in it, and the file name the commands act on. One of each lives for the
// whole run, owned by the main loop and lent to the browser's operations.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screens/layout.h"
#include "terminal/console.h"
#include "core/message_catalogue.h"
#include "dos/dos_services.h"

namespace kinetor::browser {

inline constexpr int kEntryTextSize = 15;  // at most 14 characters and the zero
inline constexpr int kEntryTableSize = 500;
inline constexpr int kRowsPerColumn = screens::kGridRows;
inline constexpr int kGridColumns = screens::kGridColumns;
inline constexpr int kPageSize = kRowsPerColumn * kGridColumns;  // 36

// A listed item: a script's base name padded to 9, a backslash and a directory
// name, or the placeholder. A first byte of 0 marks an empty record.
struct BrowserEntry {
  char text[kEntryTextSize] = {};

  bool empty() const { return text[0] == 0; }
  std::string_view view() const { return std::string_view(text); }
};

using EntryTable = std::array<BrowserEntry, kEntryTableSize>;

// 1-based record indices, signed 16-bit as the page arithmetic expects.
struct BrowserState {
  std::int16_t pageFirst = 0;
  std::int16_t selected = 0;
  std::int16_t pageEntries = 0;
  std::int16_t totalEntries = 0;
  std::int16_t remembered = 0;
};

// The selected script's file name, zero-terminated; empty between commands.
struct SelectedName {
  char text[kEntryTextSize] = {};

  std::string_view view() const { return std::string_view(text); }
  void clear() { text[0] = 0; }
};

// What the browser's operations work on.
struct BrowserContext {
  terminal::Console& console;
  dos::DosServices& dos;
  Session& session;
  EntryTable& entries;
  BrowserState& state;
};

// The text of the 1-based record `index`; records outside the table read as
// empty (the 14th page has four cells beyond it).
inline std::string_view recordText(const EntryTable& entries, int index) {
  if (index < 1 || index > kEntryTableSize) return {};
  return entries[index - 1].view();
}

}  // namespace kinetor::browser
