// Turns what the terminal shows now and what it should show into the bytes to
// send: only changed cells, cursor moves and colour changes only where needed.
// Pure: no terminal, no I/O, so every case is table-tested. It assumes the
// terminal's autowrap is off (DECAWM reset), so the bottom-right cell can be
// written without scrolling.
#pragma once

#include <array>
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

// Where a glyph set has no frame lines, the terminal's own line-drawing set
// stands in: for each code page 437 code, the byte that shows it while the
// set is on (0 for none).
struct LineDrawing {
  std::string enter;  // smacs
  std::string leave;  // rmacs
  std::array<char, 256> bytes{};
};

struct TerminalCapabilities {
  GlyphSet glyphs = GlyphSet::Unicode;
  bool trueColour = false;       // COLORTERM says truecolor/24bit: the exact PC palette
  int colours = 16;              // 8 gives bright foregrounds by bold
  bool backColourErase = true;   // without it coloured blanks are written as cells
};

// The line-drawing set of a terminfo acsc string (pairs of a VT100 name and
// the terminal's byte for it): code page 437's frame lines, the double ones
// as single lines; nothing where acsc lacks the line.
LineDrawing lineDrawingFromAcsc(std::string_view acsc, std::string enter, std::string leave);

// Rows of the 80x25 screen a terminal shows, top to bottom, on its rows 1 on.
struct ShownRows {
  int first = 1;
  int last = kRows;
  bool operator==(const ShownRows&) const = default;
};

// What a terminal of `rows` rows shows of the display: everything from 25
// rows on; on 24 the screen less a row of blanks in one colour, the top one
// if it can (the main screen's is its blue margin), never the cursor's;
// nothing when no row can go.
std::optional<ShownRows> shownRows(const DisplayState& display, int rows);

// The bytes that show code page 437 character `code` in a glyph set.
std::string_view glyphBytes(std::uint8_t code, GlyphSet glyphs);

class Renderer {
 public:
  // `lineDrawing` is used only outside GlyphSet::Unicode.
  explicit Renderer(TerminalCapabilities capabilities, LineDrawing lineDrawing = {});

  // The bytes that take the terminal from what it was last sent to `display`,
  // of which it shows `rows` on its rows from 1. The first frame, the first
  // after invalidate() and one of other rows repaint everything.
  std::string frame(const DisplayState& display, ShownRows rows = {});
  // The terminal's content is unknown (resize, a child program ran).
  void invalidate();

  const TerminalCapabilities& capabilities() const { return capabilities_; }

 private:
  void moveTo(std::string& out, const TextScreen& screen, int col, int row);
  void setAttribute(std::string& out, std::uint8_t attribute);
  void writeGlyph(std::string& out, std::uint8_t code);
  void writeCell(std::string& out, const TextScreen& screen, int col, int row);
  int blankRun(const TextScreen& screen, int col, int row) const;
  std::uint8_t shownColours(const TextScreen& screen, int col, int row) const;
  bool drawnFromLineSet(std::uint8_t code) const;

  TerminalCapabilities capabilities_;
  LineDrawing lineDrawing_;
  ColourMode colourMode_;
  std::optional<TextScreen> shown_;
  ShownRows rows_;
  std::optional<std::uint8_t> terminalColours_;  // the display's, for this frame
  bool lineSetOn_ = false;
  // The terminal's state after the last frame; unknown after invalidate().
  std::optional<std::uint8_t> attribute_;
  int cursorColumn_ = 0;  // 0: unknown; on the screen's rows, not the terminal's
  int cursorRow_ = 0;
  std::optional<CursorShape> cursorShape_;
};

}  // namespace kinetor::terminal
