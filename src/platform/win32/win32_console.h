// The console on a Windows console through the console API, not VT
// sequences: a CHAR_INFO cell holds exactly a PC cell's character and
// attribute, and ReadConsoleInputW gives each key's scan code and character,
// the pair the PC keyboard gives. Every Windows console host speaks this API
// (conhost itself, Windows Terminal through ConPTY, Wine's console onto a
// Unix terminal), where VT input would lose the scan codes.
//
// The program draws in an 80x25 screen buffer of its own, made active while
// it runs; the user's buffer gets the screen as it stands before a child
// program, and the last screen (the exit screen) when the program ends, so
// what the program leaves is on the console the user started from, as on
// DOS.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/kept_display.h"
#include "terminal/renderer.h"

namespace kinetor::platform {

class Win32Console final : public terminal::ConsoleBackend {
  struct Token {};

 public:
  // Null, with `error` set, when standard input and output are not a console.
  static std::unique_ptr<Win32Console> open(std::string& error);

  Win32Console(Token, HANDLE input, HANDLE userBuffer, HANDLE ownBuffer, DWORD inputMode);
  ~Win32Console() override;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  void present(const terminal::DisplayState& display) override;
  terminal::KeyCode readKey() override;
  bool keyAvailable() override;
  void startTone(std::uint16_t hertz) override;
  void stopTone() override;
  void waitMs(std::uint16_t milliseconds) override;
  void suspendForChild(const terminal::DisplayState& display) override;
  void resumeAfterChild() override;
  std::uint8_t initialColours() override { return initialColours_; }

 private:
  void takeConsole();
  void fitOwnBuffer();
  bool refreshSize();
  std::optional<terminal::ShownRows> shownRows() const;
  bool fits() const { return shownRows().has_value(); }
  void show();
  void showNotice();
  void writeScreen(HANDLE buffer, const terminal::DisplayState& display, const terminal::ShownRows& rows,
                   const terminal::TextScreen* previous);
  void writeRow(HANDLE buffer, const std::vector<CHAR_INFO>& cells, SHORT left, SHORT top);
  void leaveOnUserBuffer(const terminal::DisplayState& display);
  void pump(DWORD timeoutMs);
  void takeKey(terminal::KeyCode key);
  void takeControlEvents();

  HANDLE input_;
  HANDLE userBuffer_;
  HANDLE ownBuffer_;
  DWORD inputMode_;
  std::uint8_t initialColours_ = terminal::kAttrExit;
  DWORD cursorSize_ = 25;  // the user's, in percent of a cell
  bool underWine_ = false;
  std::deque<terminal::KeyCode> keys_;
  terminal::KeptDisplay kept_;
  // What the own buffer shows, so an unchanged display is not written again.
  bool shownValid_ = false;
  terminal::TextScreen shownScreen_{};
  terminal::DisplayState shownDisplay_{};
  terminal::ShownRows shownRows_{};
  bool noticeShown_ = false;
  std::uint16_t toneHertz_ = 0;
  int columns_ = terminal::kColumns;
  int rows_ = terminal::kRows;
};

// The KeyCode of one key event: the character when it has one (in code page
// 437), else 256 + the PC scan code; Alt with a key gives its scan code, as
// the PC's BIOS does. Nothing for a key alone that changes others (Shift,
// Ctrl, Alt, the locks), for Ctrl-Break (a control event) and for a
// character code page 437 lacks.
std::optional<terminal::KeyCode> keyCodeOf(const KEY_EVENT_RECORD& key);

// What a console window too small for the screen shows instead, one text per
// line, for its size and the rows the screen needs.
std::vector<std::string> smallConsoleNotice(int columns, int rows, int neededRows);

}  // namespace kinetor::platform
