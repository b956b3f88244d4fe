// The terminal as a program holds it, whatever it draws: its cooked and raw
// modes, the signal handlers that give it back on every way out, and the
// self-pipe they wake. The full-screen console and the player each hold one.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/terminal_capabilities.h"
#include "platform/posix/terminal_io.h"
#include "terminal/key_decoder.h"

namespace kinetor::platform {

// Standard input and output's terminal: `cooked` gets its modes, `profile`
// its terminfo entry. False, with a message for the user, when they are not
// a terminal or nothing can be drawn on it.
bool openStandardTerminal(termios& cooked, TerminalProfile& profile, std::string& error);

class HeldTerminal {
 public:
  HeldTerminal(int inFd, int outFd, const termios& cooked);
  // The signal handlers go; the modes are the owner's to give back first.
  ~HeldTerminal();
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;

  // Installs the signal handlers, which write `leave` on a signal and
  // `enter` when the program takes the terminal back. False, with a message
  // for the user (`inUse` when another holder has the handlers), on failure.
  bool install(std::string_view leave, std::string_view enter, std::string_view inUse, std::string& error);
  bool installed() const { return installed_; }
  // The tone on the Linux console's speaker, which every way out stops.
  void setToneFd(int fd);

  // The program's raw modes, then `bytes`.
  void enter(std::string_view bytes);
  // `bytes`, then the cooked modes.
  void leave(std::string_view bytes);
  // Every byte in one go, or the program ends as the terminal has gone.
  void write(std::string_view bytes);
  [[noreturn]] void hangUp();

  // Waits up to timeoutMs for keys (see pumpKeys); ends the program when the
  // terminal has gone.
  void pump(terminal::KeyDecoder& decoder, int timeoutMs, std::vector<terminal::KeyCode>& keys);
  // Whether the window changed size or the program was continued since the
  // last call.
  bool takeRedraw();

  int inFd() const { return inFd_; }
  int outFd() const { return outFd_; }
  const termios& raw() const { return raw_; }

 private:
  int inFd_;
  int outFd_;
  termios cooked_;
  termios raw_;
  int toneFd_ = -1;
  WakePipe wake_;
  bool installed_ = false;
};

}  // namespace kinetor::platform
