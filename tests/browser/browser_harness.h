// The browser as the main loop drives it, on the headless console and the
// DOS double: list, sort, browse, again, until the queued keys run out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/browser_state.h"
#include "browser/directory_listing.h"
#include "browser/grid.h"
#include "terminal/console.h"
#include "support/headless_backend.h"
#include "support/fake_dos.h"

namespace kinetor::browser {

using terminal::KeyCode;

// The grid as the golden main screen shows it: rows 8 to 16, each column's
// bar starting at these columns and its text one cell to the right.
inline constexpr int kGridRow1 = 8;
inline constexpr int kBarColumns[] = {7, 24, 41, 58};
inline constexpr int kTextColumn1 = 8;

inline std::vector<KeyCode> times(KeyCode key, int count) { return std::vector<KeyCode>(count, key); }

inline std::vector<KeyCode> keys(std::initializer_list<std::vector<KeyCode>> parts) {
  std::vector<KeyCode> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct BrowserHarness {
  dos::FakeDos dos;
  terminal::HeadlessBackend backend;
  terminal::Console console{backend};
  Session session;
  EntryTable entries{};
  BrowserState state;
  BrowserContext context{console, dos, session, entries, state};
  std::vector<CommandCode> commands;

  BrowserHarness() {
    session.language = Language::English;
    state.pageFirst = 1;  // as start-up leaves it
  }

  // Scripts S001.KXS ... in the current directory: record k is S00k.
  void addScripts(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "S%03d.KXS", i);
      dos.addFile(name, "");
    }
  }

  void run(const std::vector<KeyCode>& keys) {
    for (KeyCode key : keys) backend.pushKey(key);
    try {
      for (;;) {
        scanDirectory(dos, entries, state);
        sortEntries(entries, 0, static_cast<std::int16_t>(state.totalEntries - 1));
        commands.push_back(browse(context));
      }
    } catch (const terminal::OutOfKeys&) {
    }
  }

  // The 1-based record whose bar is highlighted on the screen, 0 for none,
  // -1 for more than one or for a bar that is not exactly its 16 cells.
  int highlightedCell() const {
    auto lit = [&](int col, int row) { return console.screen().attribute(col, row) == kBarOn; };
    int found = 0;
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 9; ++r) {
        const int row = kGridRow1 + r;
        if (!lit(kBarColumns[c], row)) continue;
        if (found != 0 || lit(kBarColumns[c] - 1, row) || !lit(kBarColumns[c] + 15, row) ||
            lit(kBarColumns[c] + 16, row)) {
          return -1;
        }
        found = c * 9 + r + 1;
      }
    }
    return found;
  }

  std::string row(int row, int col1 = 1, int col2 = terminal::kColumns) const {
    return rowOf(console.screen(), row, col1, col2);
  }
  static std::string rowOf(const terminal::TextScreen& screen, int row, int col1 = 1,
                           int col2 = terminal::kColumns) {
    std::string text;
    for (int col = col1; col <= col2; ++col) text += static_cast<char>(screen.character(col, row));
    return text;
  }
  std::string statusBox() const { return trim(row(20, 37, 78)); }
  static std::string trim(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
};

}  // namespace kinetor::browser
