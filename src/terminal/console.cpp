/*
 * Keeps the screen, cursor and colours in memory and passes them to the backend as one display
 * state. Writing, clearing and cursor moves change only this memory. The calls that wait, poll for
 * a key or switch the tone present it first, so the user sees the latest screen by then. Stream
 * output shares the cursor and streamColours_ with clearScreen.
 */
#include "terminal/console.h"

#include <cstring>

#include "core/ascii.h"

namespace kinetor::terminal {

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBlank = ' ';

void blankRow(TextScreen& screen, int row, std::uint8_t attribute) {
  for (int col = 1; col <= kColumns; ++col) {
    const int at = TextScreen::offset(col, row);
    screen.bytes[static_cast<std::size_t>(at)] = kBlank;
    screen.bytes[static_cast<std::size_t>(at) + 1] = attribute;
  }
}

}  // namespace

Console::Console(ConsoleBackend& backend)
    : backend_(backend),
      streamColours_(static_cast<std::uint8_t>(backend.initialColours() & ~kBlinkBit)) {}

// The stream colours and the border stay as they were; only the cells and the cursor are reset.
void Console::setTextMode() {
  // Setting the mode on a PC blanks the screen, homes the cursor and gives it
  // its default underline shape.
  for (int row = 1; row <= kRows; ++row) blankRow(screen_, row, kAttrExit);
  cursorColumn_ = 1;
  cursorRow_ = 1;
  cursorShape_ = CursorShape::Normal;
}

void Console::setCursorShape(CursorShape shape) { cursorShape_ = shape; }

void Console::setBorderColour(std::uint8_t colour) { borderColour_ = colour; }

KeyCode Console::readKey() {
  present();
  return backend_.readKey();
}

bool Console::keyAvailable() {
  // Callers poll this while they wait for a key, so the screen must be on view.
  present();
  return backend_.keyAvailable();
}

void Console::startTone(std::uint16_t hertz) {
  present();
  backend_.startTone(hertz);
}

void Console::stopTone() {
  present();
  backend_.stopTone();
}

void Console::waitMs(std::uint16_t milliseconds) {
  present();
  backend_.waitMs(milliseconds);
}

void Console::setTextColours(std::uint8_t foreground, std::uint8_t background) {
  // The background keeps three bits, so the blink bit stays clear: foreground 15 on background 1
  // gives 0x1F.
  streamColours_ = static_cast<std::uint8_t>(((background & 0x07) << 4) | (foreground & 0x0F));
}

void Console::clearScreen() {
  for (int row = 1; row <= kRows; ++row) blankRow(screen_, row, streamColours_);
  cursorColumn_ = 1;
  cursorRow_ = 1;
}

void Console::moveCursor(int col, int row) {
  // A position off the screen leaves the cursor where it was. writeAtCursor relies on this, as it
  // computes cell offsets from the cursor without a check.
  if (col < 1 || col > kColumns || row < 1 || row > kRows) return;
  cursorColumn_ = col;
  cursorRow_ = row;
}

void Console::writeAtCursor(std::string_view text) {
  // Moves down without touching the column, so a new line at the left edge needs CR as well. On
  // the bottom row the cursor stays and the text moves up.
  const auto lineFeed = [this] {
    if (cursorRow_ < kRows) {
      ++cursorRow_;
      return;
    }
    // Scroll the whole screen up one row; the new bottom row is blank in the
    // current colours.
    std::memmove(screen_.bytes.data(), screen_.bytes.data() + kColumns * 2,
                 static_cast<std::size_t>(kScreenBytes - kColumns * 2));
    blankRow(screen_, kRows, streamColours_);
  };

  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    switch (byte) {
      case 0:
        return;  // the texts are zero-terminated
      case 7:
        // Shows the text written before the bell while it sounds.
        present();
        backend_.bell();
        break;
      case 8:
        // Moves back without erasing, and stops at column 1.
        if (cursorColumn_ > 1) --cursorColumn_;
        break;
      case 10:
        lineFeed();
        break;
      case 13:
        cursorColumn_ = 1;
        break;
      default: {
        const auto at = static_cast<std::size_t>(TextScreen::offset(cursorColumn_, cursorRow_));
        screen_.bytes[at] = byte;
        screen_.bytes[at + 1] = streamColours_;
        // The wrap happens at once, not at the next character, so filling the bottom right cell
        // scrolls the screen.
        if (++cursorColumn_ > kColumns) {
          cursorColumn_ = 1;
          lineFeed();
        }
        break;
      }
    }
  }
}

DisplayState Console::display() const {
  DisplayState state;
  // Points at the live cells, not a copy, so later writes show through it.
  state.screen = &screen_;
  state.cursorShape = cursorShape_;
  state.cursorColumn = cursorColumn_;
  state.cursorRow = cursorRow_;
  state.borderColour = borderColour_;
  state.terminalColours = terminalColours_;
  return state;
}

void Console::present() { backend_.present(display()); }

void Console::suspendForChild() { backend_.suspendForChild(display()); }

void Console::resumeAfterChild() { backend_.resumeAfterChild(); }

KeyCode toUpperKey(KeyCode key) {
  // Codes from 0x80 up pass unchanged. Cast to char, F1's 315 would be cut to 59, a semicolon.
  return key < 0x80 ? static_cast<KeyCode>(static_cast<unsigned char>(upperAscii(static_cast<char>(key)))) : key;
}

}  // namespace kinetor::terminal
