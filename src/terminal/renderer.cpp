/*
 * Works out the bytes that bring a terminal from the last frame sent to a new 80x25 screen.
 * Renderer::frame walks the shown rows cell by cell, skips what matches its copy of the last
 * screen, and sends the rest through moveTo, setAttribute and writeGlyph, which append to one
 * string. These share a record of the terminal's cursor, colours and line-drawing state, so other
 * output to the terminal calls for invalidate() before the next frame. The free functions choose
 * glyph bytes, the line-drawing table and the rows a short terminal shows.
 */
#include "terminal/renderer.h"

#include <array>

#include "core/cp437.h"

namespace kinetor::terminal {

namespace {

constexpr std::uint8_t kColourBits = 0x7F;  // the blink bit is never shown
// A blank run shorter than this is cheaper written as spaces than erased
// (ECH and the move past it cost about ten bytes).
constexpr int kMinEraseRun = 12;

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Full repaint: known colours, then every cell written, so a terminal without
// back-colour erase still shows the right background.
constexpr std::string_view kResetAndClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kDefaultColours = "\x1b[0m";
// Never a shown attribute (the blink bit is dropped): the terminal's defaults.
constexpr std::uint8_t kTerminalColours = 0x80;

// Code page 437's frame lines by their VT100 line-drawing names (the
// terminfo acsc keys); double and mixed lines are drawn single.
struct LineName {
  std::uint8_t code;
  char name;
};
constexpr LineName kLineNames[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},                            // │ ║ ─ ═
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                            // ┌ ╔ ╒ ╓
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                            // ┐ ╗ ╕ ╖
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                            // └ ╚ ╘ ╙
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                            // ┘ ╝ ╛ ╜
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                            // ┬ ╦ ╤ ╥
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                            // ┴ ╩ ╧ ╨
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                            // ├ ╠ ╞ ╟
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                            // ┤ ╣ ╡ ╢
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                            // ┼ ╬ ╪ ╫
};

// A terminal with 256 colours but no true colour still gets Ansi16; 15 or fewer fall to Ansi8.
ColourMode colourModeFor(const TerminalCapabilities& capabilities) {
  if (capabilities.trueColour) return ColourMode::TrueColour;
  return capabilities.colours >= 16 ? ColourMode::Ansi16 : ColourMode::Ansi8;
}

// Attributes are compared through this mask, so a cell that changes only in bit 7 counts as
// unchanged: 0x97 and 0x17 both give 0x17.
std::uint8_t colours(const TextScreen& screen, int col, int row) {
  return screen.attribute(col, row) & kColourBits;
}

bool sameCell(const TextScreen& a, const TextScreen& b, int col, int row) {
  return a.character(col, row) == b.character(col, row) && colours(a, col, row) == colours(b, col, row);
}

// Zero counts as a blank like the space, so a run that mixes them can be erased as one. sameCell
// still tells the two apart.
bool isBlank(std::uint8_t code) { return code == ' ' || code == 0x00; }

// A terminal takes a missing count as 1, so one step right is ESC [ C, three bytes, while two
// steps need four. moveTo weighs these lengths.
std::string csi(int count, char final) {
  if (count == 1) return std::string("\x1b[") + final;
  return "\x1b[" + std::to_string(count) + final;
}

// `row` is the terminal's.
std::string cursorPosition(int col, int row) {
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

}  // namespace

// The one-byte tables are built once and live until the program ends, so views into them stay
// valid after the return.
std::string_view glyphBytes(std::uint8_t code, GlyphSet glyphs) {
  static const auto latin1 = [] {
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(cp437ToLatin1(static_cast<std::uint8_t>(i)));
    return table;
  }();
  static const auto latin9 = [] {
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(cp437ToLatin9(static_cast<std::uint8_t>(i)));
    return table;
  }();
  static const auto ascii = [] {
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = cp437ToAscii(static_cast<std::uint8_t>(i));
    return table;
  }();
  switch (glyphs) {
    case GlyphSet::Unicode:
      return cp437ToUtf8(code);
    case GlyphSet::Latin1:
      return {&latin1[code], 1};
    case GlyphSet::Latin9:
      return {&latin9[code], 1};
    case GlyphSet::Ascii:
      break;
  }
  return {&ascii[code], 1};
}

LineDrawing lineDrawingFromAcsc(std::string_view acsc, std::string enter, std::string leave) {
  LineDrawing drawing;
  // Without both switches the set could not be entered and left again, so the table stays all zero
  // and drawnFromLineSet finds nothing in it.
  if (enter.empty() || leave.empty()) return drawing;
  drawing.enter = std::move(enter);
  drawing.leave = std::move(leave);
  // An odd byte at the end is dropped. One name fills several codes: the pair "qq" sets both 0xC4
  // and 0xCD to 'q', and a later pair with the same name replaces it.
  for (std::size_t at = 0; at + 1 < acsc.size(); at += 2) {
    for (const LineName& line : kLineNames) {
      if (line.name == acsc[at]) drawing.bytes[line.code] = acsc[at + 1];
    }
  }
  return drawing;
}

namespace {

bool isPlainRow(const TextScreen& screen, int row) {
  for (int col = 1; col <= kColumns; ++col) {
    if (!isBlank(screen.character(col, row)) || colours(screen, col, row) != colours(screen, 1, row)) return false;
  }
  return true;
}

}  // namespace

std::optional<ShownRows> shownRows(const DisplayState& display, int rows) {
  // This comes before the null check, so 25 rows or more give the whole range even without a
  // screen.
  if (rows >= kRows) return ShownRows{};
  if (rows < kRows - 1 || display.screen == nullptr) return std::nullopt;
  const bool cursorShown = display.cursorShape == CursorShape::Normal;
  // A hidden cursor holds no row. On 24 rows with a visible cursor on a blank row 1, that row must
  // stay, and rows 1 to 24 are shown if row 25 is plain.
  const auto canGo = [&](int row) {
    return isPlainRow(*display.screen, row) && !(cursorShown && display.cursorRow == row);
  };
  if (canGo(1)) return ShownRows{2, kRows};
  if (canGo(kRows)) return ShownRows{1, kRows - 1};
  return std::nullopt;
}

Renderer::Renderer(TerminalCapabilities capabilities, LineDrawing lineDrawing)
    : capabilities_(capabilities), lineDrawing_(std::move(lineDrawing)), colourMode_(colourModeFor(capabilities)) {}

// Forgetting the cursor shape too makes the next frame send its hide or show code again.
// lineSetOn_ needs no reset here, as frame() clears it when it starts a full repaint.
void Renderer::invalidate() {
  shown_.reset();
  attribute_.reset();
  cursorColumn_ = 0;
  cursorRow_ = 0;
  cursorShape_.reset();
}

// Rows here are the screen's, and only the absolute form converts them: with rows 2 to 25 shown,
// screen row 2 is terminal row 1. An unknown column (0) always takes the absolute form.
void Renderer::moveTo(std::string& out, const TextScreen& screen, int col, int row) {
  if (cursorRow_ == row && cursorColumn_ == col) return;
  if (cursorRow_ == row && cursorColumn_ > 0) {
    if (col == 1) {
      out += '\r';
    } else if (col > cursorColumn_) {
      // Writing the cells in between again is cheaper than a move when they
      // are few and already in the colours the terminal is set to.
      const std::string forward = csi(col - cursorColumn_, 'C');
      std::string again;
      // Four one-byte glyphs cost the same as ESC [ 4 C and a tie goes to the glyphs; five cost
      // more than ESC [ 5 C, so the move wins. Unknown colours rule out rewriting, since the cells
      // could come out wrong.
      bool rewrite = attribute_.has_value();
      for (int c = cursorColumn_; rewrite && c < col; ++c) {
        rewrite = shownColours(screen, c, row) == *attribute_ && !drawnFromLineSet(screen.character(c, row)) &&
                  !lineSetOn_;
        again += glyphBytes(screen.character(c, row), capabilities_.glyphs);
        rewrite = rewrite && again.size() <= forward.size();
      }
      out += rewrite ? again : forward;
    } else {
      // From column 10 to 4 on terminal row 5, ESC [ 6 D takes four bytes against six for ESC [ 5
      // ; 4 H.
      const std::string back = csi(cursorColumn_ - col, 'D');
      const std::string absolute = cursorPosition(col, row - rows_.first + 1);
      out += back.size() <= absolute.size() ? back : absolute;
    }
  } else {
    out += cursorPosition(col, row - rows_.first + 1);
  }
  cursorColumn_ = col;
  cursorRow_ = row;
}

// With terminal colours of 0x07, a cell of 0x07 or 0x87 gives kTerminalColours and is drawn in the
// terminal's own defaults; a cell of 0x17 keeps its value.
std::uint8_t Renderer::shownColours(const TextScreen& screen, int col, int row) const {
  const std::uint8_t attribute = colours(screen, col, row);
  return terminalColours_ && (*terminalColours_ & kColourBits) == attribute ? kTerminalColours : attribute;
}

bool Renderer::drawnFromLineSet(std::uint8_t code) const {
  return capabilities_.glyphs != GlyphSet::Unicode && lineDrawing_.bytes[code] != 0;
}

void Renderer::setAttribute(std::string& out, std::uint8_t attribute) {
  if (attribute == kTerminalColours) {
    if (attribute_ != kTerminalColours) out += kDefaultColours;
  } else {
    // The terminal's defaults are no PC attribute to start a transition from, so after them the
    // next colours are set as if nothing were known.
    const bool known = attribute_.has_value() && *attribute_ != kTerminalColours;
    out += colourTransition(known ? attribute_ : std::nullopt, attribute, colourMode_);
  }
  attribute_ = attribute;
}

void Renderer::writeGlyph(std::string& out, std::uint8_t code) {
  // The switch is sent only when the kind of glyph changes, so a frame edge of 80 line cells
  // enters the set once.
  const bool lineSet = drawnFromLineSet(code);
  if (lineSet != lineSetOn_) {
    out += lineSet ? lineDrawing_.enter : lineDrawing_.leave;
    lineSetOn_ = lineSet;
  }
  if (lineSet) {
    out += lineDrawing_.bytes[code];
  } else {
    out += glyphBytes(code, capabilities_.glyphs);
  }
}

void Renderer::writeCell(std::string& out, const TextScreen& screen, int col, int row) {
  // The move goes first because it may write skipped cells again, in the colours still set from
  // the cell before.
  moveTo(out, screen, col, row);
  setAttribute(out, shownColours(screen, col, row));
  writeGlyph(out, screen.character(col, row));
  // Autowrap is off: the cursor stays on the last column, but where exactly
  // terminals differ, so the next move is absolute.
  cursorColumn_ = col < kColumns ? col + 1 : 0;
}

int Renderer::blankRun(const TextScreen& screen, int col, int row) const {
  if (!capabilities_.backColourErase || !isBlank(screen.character(col, row))) return 0;
  const std::uint8_t attribute = shownColours(screen, col, row);
  int end = col;
  // The column test must come first, or the reads would run on into the next row. A run from
  // column 69 to the edge ends at 81 and gives 12, just enough to erase; from 70 it gives 11 and
  // is written as spaces.
  while (end <= kColumns && isBlank(screen.character(end, row)) && shownColours(screen, end, row) == attribute) {
    ++end;
  }
  return end - col;
}

std::string Renderer::frame(const DisplayState& display, ShownRows rows) {
  std::string out;
  if (display.screen == nullptr) return out;
  const TextScreen& screen = *display.screen;
  const bool visible = display.cursorShape == CursorShape::Normal;
  // Other rows put every cell elsewhere, and other terminal colours change how equal cells look.
  // sameCell sees neither, so both force a full repaint.
  if (rows != rows_ || display.terminalColours != terminalColours_) {
    invalidate();
    rows_ = rows;
    terminalColours_ = display.terminalColours;
  }

  // Hiding comes before any cell is drawn and showing after the final move, so a cursor that
  // changes state is not seen travelling across the screen.
  if (!visible && cursorShape_ != CursorShape::Hidden) {
    out += kHideCursor;
    cursorShape_ = CursorShape::Hidden;
  }
  const bool full = !shown_.has_value();
  if (full) {
    // Whatever ran meanwhile may have left the line-drawing set on.
    if (!lineDrawing_.leave.empty() && capabilities_.glyphs != GlyphSet::Unicode) {
      out += lineDrawing_.leave;
    }
    lineSetOn_ = false;
    out += kResetAndClear;
    attribute_.reset();
    cursorColumn_ = 0;
    cursorRow_ = 0;
  }

  for (int row = rows_.first; row <= rows_.last; ++row) {
    int col = 1;
    while (col <= kColumns) {
      if (!full && sameCell(*shown_, screen, col, row)) {
        ++col;
        continue;
      }
      // The run is measured on the new screen alone, so it may take in cells that have not
      // changed; erasing those again does no harm.
      const int run = blankRun(screen, col, row);
      if (run >= kMinEraseRun) {
        // ECH fills with the current background where the terminal has bce,
        // and leaves the cursor where it is.
        moveTo(out, screen, col, row);
        setAttribute(out, shownColours(screen, col, row));
        out += csi(run, 'X');
        // Only col passes the run. cursorColumn_ stays at its start, and the next moveTo covers
        // the gap.
        col += run;
        continue;
      }
      writeCell(out, screen, col, row);
      ++col;
    }
  }
  // Text written to the terminal after the frame shows as itself.
  if (lineSetOn_) {
    out += lineDrawing_.leave;
    lineSetOn_ = false;
  }

  if (visible) {
    // A position outside the shown area gets no move, and the cursor stays where the drawing left
    // it.
    if (display.cursorColumn >= 1 && display.cursorColumn <= kColumns && display.cursorRow >= rows_.first &&
        display.cursorRow <= rows_.last) {
      moveTo(out, screen, display.cursorColumn, display.cursorRow);
    }
    if (cursorShape_ != CursorShape::Normal) {
      out += kShowCursor;
      cursorShape_ = CursorShape::Normal;
    }
  }
  // This is a full copy, so the caller may change its screen afterwards without upsetting the next
  // comparison.
  shown_ = screen;
  return out;
}

}  // namespace kinetor::terminal
