// The terminal for a program that draws its own bytes, as the player does:
// raw mode, the cursor hidden, the alternate screen, so the shell's screen
// comes back intact. Keys arrive decoded as the full-screen program gets
// them; a resize or a return from Ctrl-Z is reported so the picture is drawn
// again. The platform implements it (openPlatformRawTerminal).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/console.h"

namespace kinetor::terminal {

// The window's cells, and its pixels when the terminal tells them (0 when not).
struct WindowSize {
  int columns = 80;
  int rows = 25;
  int pixelWidth = 0;
  int pixelHeight = 0;
  bool operator==(const WindowSize&) const = default;
};

struct TerminalEvents {
  std::vector<KeyCode> keys;
  bool redraw = false;  // the window changed size, or the program was continued
};

struct RawTerminalOptions {
  // Sent before the terminal is given back, on every way out: whatever the
  // program left on it that the alternate screen does not take away.
  std::string cleanUp;
};

class RawTerminal {
 public:
  virtual ~RawTerminal() = default;

  virtual WindowSize size() = 0;
  // Each call is one write of all the bytes.
  virtual void write(std::string_view bytes) = 0;
  // Waits up to timeoutMs (-1: no limit) for keys or a redraw request.
  virtual TerminalEvents wait(int timeoutMs) = 0;
  // From any thread: the wait under way, or else the next, returns at once,
  // so that news from elsewhere is seen without a key.
  virtual void wake() = 0;
  // The parameters of the terminal's reply to the primary device attributes
  // query (ESC [ c), such as "?62;4;22"; empty when none came in timeoutMs.
  virtual std::string deviceAttributes(int timeoutMs) = 0;
  // Ctrl-Z: the terminal is given back and the program stops; it is taken
  // again when the program is continued. Nothing where no shell with job
  // control could continue it.
  virtual void suspend() = 0;
  // The colours the terminfo entry gives.
  virtual int colours() const = 0;
};

}  // namespace kinetor::terminal
