// Turns what the terminal shows now and what it should show into the bytes to
// send: only changed cells, cursor moves and colour changes only where needed.
// Pure: no terminal, no I/O, so every case is table-tested. It assumes the
// terminal's autowrap is off (DECAWM reset), so the bottom-right cell can be
// written without scrolling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/colours.h"
#include "terminal/console.h"
#include "terminal/text_screen.h"

namespace kinetor::terminal {

enum class GlyphSet : std::uint8_t {
  Unicode,  // UTF-8 locale: code page 437 as its Unicode glyphs
  Latin1,   // an ISO 8859-1 locale: what it can show, else ASCII stand-ins
  Latin9,   // the same for ISO 8859-15
  Ascii,    // plain ASCII stand-ins (+ - | for frames, # for blocks)
};

struct TerminalCapabilities {
  GlyphSet glyphs = GlyphSet::Unicode;
  bool trueColour = false;       // COLORTERM says truecolor/24bit: the exact PC palette
  int colours = 16;              // 8 gives bright foregrounds by bold
  bool backColourErase = true;   // without it coloured blanks are written as cells
};

// The bytes that show code page 437 character `code` in a glyph set.
std::string_view glyphBytes(std::uint8_t code, GlyphSet glyphs);

class Renderer {
 public:
  explicit Renderer(TerminalCapabilities capabilities);

  // The bytes that take the terminal from what it was last sent to `display`.
  // The first frame, and the first after invalidate(), repaints everything.
  std::string frame(const DisplayState& display);
  // The terminal's content is unknown (resize, a child program ran).
  void invalidate();

  const TerminalCapabilities& capabilities() const { return capabilities_; }

 private:
  void moveTo(std::string& out, const TextScreen& screen, int col, int row);
  void setAttribute(std::string& out, std::uint8_t attribute);
  void writeCell(std::string& out, const TextScreen& screen, int col, int row);
  int blankRun(const TextScreen& screen, int col, int row) const;

  TerminalCapabilities capabilities_;
  ColourMode colourMode_;
  std::optional<TextScreen> shown_;
  // The terminal's state after the last frame; unknown after invalidate().
  std::optional<std::uint8_t> attribute_;
  int cursorColumn_ = 0;  // 0: unknown
  int cursorRow_ = 0;
  std::optional<CursorShape> cursorShape_;
};

}  // namespace kinetor::terminal
