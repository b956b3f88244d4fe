// The console as the program sees it: the TextScreen and its saved copy, the
// cursor, border and console-stream state, keys and tone. Everything above
// works through this class only; a ConsoleBackend (a real terminal, or the
// headless one of the tests) shows the screen and supplies keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/text_screen.h"

namespace kinetor::terminal {

// The key's ASCII code, or 256 + its PC scan code when the ASCII code is 0.
using KeyCode = std::uint16_t;

inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyEsc = 27;
inline constexpr KeyCode kKeyF1 = 315;
inline constexpr KeyCode kKeyF2 = 316;
inline constexpr KeyCode kKeyF3 = 317;
inline constexpr KeyCode kKeyF4 = 318;
inline constexpr KeyCode kKeyF5 = 319;
inline constexpr KeyCode kKeyF6 = 320;
inline constexpr KeyCode kKeyF7 = 321;
inline constexpr KeyCode kKeyF8 = 322;
inline constexpr KeyCode kKeyF9 = 323;
inline constexpr KeyCode kKeyF10 = 324;
inline constexpr KeyCode kKeyHome = 327;
inline constexpr KeyCode kKeyUp = 328;
inline constexpr KeyCode kKeyPgUp = 329;
inline constexpr KeyCode kKeyLeft = 331;
inline constexpr KeyCode kKeyRight = 333;
inline constexpr KeyCode kKeyEnd = 335;
inline constexpr KeyCode kKeyDown = 336;
inline constexpr KeyCode kKeyPgDn = 337;
inline constexpr KeyCode kKeyInsert = 338;
inline constexpr KeyCode kKeyDelete = 339;

// What the whole display is at a moment: the cells, the cursor and the border.
struct DisplayState {
  const TextScreen* screen = nullptr;
  CursorShape cursorShape = CursorShape::Hidden;
  int cursorColumn = 1;  // 1-based
  int cursorRow = 1;
  std::uint8_t borderColour = 0;
  // Cells of this attribute are drawn in the terminal's own default colours.
  std::optional<std::uint8_t> terminalColours;
};

// The PC BIOS bell: timer divisor 1331 (about 896 Hz) for roughly half a second.
inline constexpr std::uint16_t kBellHertz = 896;
inline constexpr std::uint16_t kBellMilliseconds = 500;

// The platform seam. present() is called whenever the program waits (a key, a
// tone, a child) and when it asks for it explicitly; a backend sends only what
// changed since the last present.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  virtual void present(const DisplayState& display) = 0;
  // Blocks until a key; the display has been presented just before.
  virtual KeyCode readKey() = 0;
  virtual bool keyAvailable() = 0;
  virtual void startTone(std::uint16_t hertz) = 0;
  virtual void stopTone() = 0;
  virtual void waitMs(std::uint16_t milliseconds) = 0;
  // Code 7 written through writeAtCursor. A terminal sends its own bell; the
  // default plays a short tone, as the PC's teletype bell did.
  virtual void bell() {
    startTone(kBellHertz);
    waitMs(kBellMilliseconds);
    stopTone();
  }
  // Hands the terminal to a child program: the display as it stands stays on
  // view, in normal terminal modes. resumeAfterChild takes it back (raw mode,
  // pending input flushed) and repaints everything at the next present.
  virtual void suspendForChild(const DisplayState& display) = 0;
  virtual void resumeAfterChild() = 0;
  // The cell attribute under the cursor when the program started.
  virtual std::uint8_t initialColours() = 0;
  // Whether a signal is ending the program: it ends at the next present or
  // key wait, so a long job between them stops early.
  virtual bool endRequested() { return false; }
};

class Console {
 public:
  explicit Console(ConsoleBackend& backend);

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // Screen mode and surround.
  void setTextMode();
  void setCursorShape(CursorShape shape);
  void setBorderColour(std::uint8_t colour);
  CursorShape cursorShape() const { return cursorShape_; }
  std::uint8_t borderColour() const { return borderColour_; }

  // Cell operations on the visible screen.
  void fillCells(int col1, int row1, int col2, int row2, std::uint8_t value, CellPlane plane) {
    terminal::fillCells(screen_, col1, row1, col2, row2, value, plane);
  }
  void putText(int col, int row, std::string_view text) {
    terminal::putText(screen_, col, row, text);
  }
  void saveScreen() { savedScreen_ = screen_; }
  void restoreScreen() { screen_ = savedScreen_; }

  // Keyboard.
  KeyCode readKey();
  bool keyAvailable();

  // Speaker and time.
  void startTone(std::uint16_t hertz);
  void stopTone();
  void waitMs(std::uint16_t milliseconds);

  // Console-stream operations.
  void setTextColours(std::uint8_t foreground, std::uint8_t background);
  void clearScreen();
  void moveCursor(int col, int row);
  void writeAtCursor(std::string_view text);
  std::uint8_t textColours() const { return streamColours_; }
  int cursorColumn() const { return cursorColumn_; }
  int cursorRow() const { return cursorRow_; }

  // From now on cells of `attribute` show in the terminal's own default
  // colours, so what the shell writes after the program matches them.
  void showInTerminalColours(std::uint8_t attribute) { terminalColours_ = attribute; }

  // Shows the screen now (before a long operation such as a compile).
  void present();
  // See ConsoleBackend::endRequested.
  bool endRequested() { return backend_.endRequested(); }
  // The terminal hand-over around a child program.
  void suspendForChild();
  void resumeAfterChild();

 private:
  DisplayState display() const;

  ConsoleBackend& backend_;
  TextScreen screen_{};
  TextScreen savedScreen_{};
  CursorShape cursorShape_ = CursorShape::Normal;
  std::uint8_t borderColour_ = 0;
  std::uint8_t streamColours_ = kAttrExit;
  std::optional<std::uint8_t> terminalColours_;
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
};

KeyCode toUpperKey(KeyCode key);

}  // namespace kinetor::terminal
