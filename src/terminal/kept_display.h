// The last display a console backend was given, kept whole with a copy of
// its screen, so that the backend can draw it again (after a resize, a
// suspension, the size notice) whatever its caller has done with its own
// screen since. Both ports keep theirs so.
#pragma once

#include <optional>

#include "terminal/console.h"
#include "terminal/renderer.h"
#include "terminal/text_screen.h"

namespace kinetor::terminal {

class KeptDisplay {
 public:
  KeptDisplay() = default;
  KeptDisplay(const KeptDisplay&) = delete;  // display_ points into screen_
  KeptDisplay& operator=(const KeptDisplay&) = delete;

  // Keeps `display`; false, keeping what it had, when it has no screen.
  bool keep(const DisplayState& display) {
    if (display.screen == nullptr) return false;
    screen_ = *display.screen;
    display_ = display;
    display_.screen = &screen_;
    held_ = true;
    return true;
  }

  bool held() const { return held_; }
  const DisplayState& display() const { return display_; }
  const TextScreen& screen() const { return screen_; }

  // The rows a window of `columns` x `rows` shows: at 80x25 and more all of
  // them, at 80x24 the screen less a plain row; nothing when it is smaller,
  // and the size notice goes up instead. Before any display, nothing to draw
  // in a window large enough.
  std::optional<ShownRows> shownRows(int columns, int rows) const {
    if (columns < kColumns) return std::nullopt;
    if (!held_) {
      if (rows < kRows - 1) return std::nullopt;
      return ShownRows{};
    }
    return terminal::shownRows(display_, rows);
  }

 private:
  TextScreen screen_{};
  DisplayState display_{};
  bool held_ = false;
};

}  // namespace kinetor::terminal
