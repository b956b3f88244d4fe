// The console on a real terminal: owns the terminal's modes, its size and its
// signals, and joins the renderer (screen to bytes) and the key decoder
// (bytes to keys). Only one can be open at a time.
//
// The main screen buffer is used, not the alternate one, so whatever the
// program shows last (its exit screen) stays in the terminal after it ends.
// The destructor restores the modes without clearing the screen.
//
// A terminal that goes away (hang-up, EIO on a read or a write) ends the
// program at once with exit status 129, after restoring what can be restored:
// nobody is left to see a screen.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/console.h"
#include "terminal/kept_display.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "platform/posix/held_terminal.h"
#include "platform/posix/terminal_capabilities.h"

namespace kinetor::platform {

class TerminalBackend;

// The program's terminal: standard input and output must both be one. Returns
// nothing, and a message for the user in `error`, when they are not.
std::unique_ptr<TerminalBackend> openTerminal(std::string& error);

// Keys kept while the program is busy: a screen's worth.
inline constexpr std::size_t kTypeAheadKeys = 64;
// Ctrl-Z: suspends the program, as in every full-screen program, where a
// shell with job control can continue it.
inline constexpr terminal::KeyCode kSuspendKey = 26;

// What a terminal too small for the screen shows instead, for its size and
// the rows the screen needs.
std::string smallTerminalNotice(int columns, int rows, int neededRows = terminal::kRows - 1);

class TerminalBackend final : public terminal::ConsoleBackend {
  struct Token {};

 public:
  TerminalBackend(Token, int inFd, int outFd, const termios& cooked, TerminalProfile profile);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void present(const terminal::DisplayState& display) override;
  terminal::KeyCode readKey() override;
  bool keyAvailable() override;
  void startTone(std::uint16_t hertz) override;
  void stopTone() override;
  void waitMs(std::uint16_t milliseconds) override;
  void bell() override;
  void suspendForChild(const terminal::DisplayState& display) override;
  void resumeAfterChild() override;
  // A terminal does not say what colours are under its cursor: the PC's
  // light grey on black.
  std::uint8_t initialColours() override { return terminal::kAttrExit; }
  bool endRequested() override;

  const TerminalProfile& profile() const { return profile_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  friend std::unique_ptr<TerminalBackend> openTerminal(std::string& error);

  bool start(std::string& error);
  // The screen's rows the terminal shows; nothing while it is too small.
  std::optional<terminal::ShownRows> shownRows() const;
  bool fits() const { return shownRows().has_value(); }
  void show();
  void noticeSignals();
  void refreshSize();
  void pump(int timeoutMs);
  void takeKey(terminal::KeyCode key);
  void dropOverflow();
  void writeAll(std::string_view bytes) { held_.write(bytes); }
  void enterProgramModes();
  terminal::KeyDecoder freshDecoder() const;

  HeldTerminal held_;
  TerminalProfile profile_;
  terminal::Renderer renderer_;
  terminal::KeyDecoder decoder_;
  int escDelayMs_ = terminal::kDefaultEscDelayMs;
  std::deque<terminal::KeyCode> keys_;
  bool typeAheadFull_ = false;  // keys were dropped: flush once the kept ones are read
  terminal::KeptDisplay kept_;
  bool noticeShown_ = false;
  int columns_ = terminal::kColumns;
  int rows_ = terminal::kRows;
  bool linuxTone_ = false;
  bool toneOn_ = false;
  std::string enterBytes_;   // the program's terminal modes on
  std::string childBytes_;   // off again, before a child program
  std::string exitBytes_;    // off, at the end: also the colours reset
  std::string signalBytes_;  // off on a signal, and the cursor below the screen
};

}  // namespace kinetor::platform
