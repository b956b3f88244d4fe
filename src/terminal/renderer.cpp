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

ColourMode colourModeFor(const TerminalCapabilities& capabilities) {
  if (capabilities.trueColour) return ColourMode::TrueColour;
  return capabilities.colours >= 16 ? ColourMode::Ansi16 : ColourMode::Ansi8;
}

std::uint8_t colours(const TextScreen& screen, int col, int row) {
  return screen.attribute(col, row) & kColourBits;
}

bool sameCell(const TextScreen& a, const TextScreen& b, int col, int row) {
  return a.character(col, row) == b.character(col, row) && colours(a, col, row) == colours(b, col, row);
}

bool isBlank(std::uint8_t code) { return code == ' ' || code == 0x00; }

std::string csi(int count, char final) {
  if (count == 1) return std::string("\x1b[") + final;
  return "\x1b[" + std::to_string(count) + final;
}

std::string cursorPosition(int col, int row) {
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

}  // namespace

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

Renderer::Renderer(TerminalCapabilities capabilities)
    : capabilities_(capabilities), colourMode_(colourModeFor(capabilities)) {}

void Renderer::invalidate() {
  shown_.reset();
  attribute_.reset();
  cursorColumn_ = 0;
  cursorRow_ = 0;
  cursorShape_.reset();
}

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
      bool rewrite = attribute_.has_value();
      for (int c = cursorColumn_; rewrite && c < col; ++c) {
        rewrite = colours(screen, c, row) == *attribute_;
        again += glyphBytes(screen.character(c, row), capabilities_.glyphs);
        rewrite = rewrite && again.size() <= forward.size();
      }
      out += rewrite ? again : forward;
    } else {
      const std::string back = csi(cursorColumn_ - col, 'D');
      const std::string absolute = cursorPosition(col, row);
      out += back.size() <= absolute.size() ? back : absolute;
    }
  } else {
    out += cursorPosition(col, row);
  }
  cursorColumn_ = col;
  cursorRow_ = row;
}

void Renderer::setAttribute(std::string& out, std::uint8_t attribute) {
  out += colourTransition(attribute_, attribute, colourMode_);
  attribute_ = attribute & kColourBits;
}

void Renderer::writeCell(std::string& out, const TextScreen& screen, int col, int row) {
  moveTo(out, screen, col, row);
  setAttribute(out, colours(screen, col, row));
  out += glyphBytes(screen.character(col, row), capabilities_.glyphs);
  // Autowrap is off: the cursor stays on the last column, but where exactly
  // terminals differ, so the next move is absolute.
  cursorColumn_ = col < kColumns ? col + 1 : 0;
}

int Renderer::blankRun(const TextScreen& screen, int col, int row) const {
  if (!capabilities_.backColourErase || !isBlank(screen.character(col, row))) return 0;
  const std::uint8_t attribute = colours(screen, col, row);
  int end = col;
  while (end <= kColumns && isBlank(screen.character(end, row)) && colours(screen, end, row) == attribute) {
    ++end;
  }
  return end - col;
}

std::string Renderer::frame(const DisplayState& display) {
  std::string out;
  if (display.screen == nullptr) return out;
  const TextScreen& screen = *display.screen;
  const bool visible = display.cursorShape == CursorShape::Normal;

  if (!visible && cursorShape_ != CursorShape::Hidden) {
    out += kHideCursor;
    cursorShape_ = CursorShape::Hidden;
  }
  const bool full = !shown_.has_value();
  if (full) {
    out += kResetAndClear;
    attribute_.reset();
    cursorColumn_ = 0;
    cursorRow_ = 0;
  }

  for (int row = 1; row <= kRows; ++row) {
    int col = 1;
    while (col <= kColumns) {
      if (!full && sameCell(*shown_, screen, col, row)) {
        ++col;
        continue;
      }
      const int run = blankRun(screen, col, row);
      if (run >= kMinEraseRun) {
        // ECH fills with the current background where the terminal has bce,
        // and leaves the cursor where it is.
        moveTo(out, screen, col, row);
        setAttribute(out, colours(screen, col, row));
        out += csi(run, 'X');
        col += run;
        continue;
      }
      writeCell(out, screen, col, row);
      ++col;
    }
  }

  if (visible) {
    if (display.cursorColumn >= 1 && display.cursorColumn <= kColumns && display.cursorRow >= 1 &&
        display.cursorRow <= kRows) {
      moveTo(out, screen, display.cursorColumn, display.cursorRow);
    }
    if (cursorShape_ != CursorShape::Normal) {
      out += kShowCursor;
      cursorShape_ = CursorShape::Normal;
    }
  }
  shown_ = screen;
  return out;
}

}  // namespace kinetor::terminal
