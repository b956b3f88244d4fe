// The terminal as a program holds it, whatever it draws: its cooked and raw
// modes, the signal handlers that give it back on every way out, and the
// self-pipe they wake. The full-screen console and the player each hold one.
//
// The handlers only record; the work a signal asks for (restore and end,
// stop, take the terminal again) is done here, whenever the program waits
// for keys, writes, or asks whether to repaint. Output goes through a
// descriptor of its own that never blocks, so a terminal whose output is
// stopped (^S) or full cannot hold off an ending signal.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/host_fd.h"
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

  // Installs the signal handlers. `leave` is written when a signal ends or
  // stops the program, `enter` when it takes the terminal back. False, with
  // a message for the user (`inUse` when another holder has the handlers),
  // on failure.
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

  // Ctrl-Z: the whole process group stops, the terminal given back first
  // and taken again on fg. Nothing happens where no shell could continue it.
  void suspend();

  // Waits up to timeoutMs for keys (see pumpKeys); ends the program when the
  // terminal has gone.
  void pump(terminal::KeyDecoder& decoder, int timeoutMs, std::vector<terminal::KeyCode>& keys);
  // Whether the window changed size or the program was continued since the
  // last call; does what pending signals ask first.
  bool takeRedraw();
  // From any thread: the pump under way, or the next, returns at once.
  void wake();
  // Restores the terminal and ends the program if an ending signal came.
  void serviceEnding();

  int inFd() const { return inFd_; }
  int outFd() const { return outFd_; }
  const termios& raw() const { return raw_; }

 private:
  void serviceSignals();
  void stop(bool wholeGroup);
  void leaveWithin(std::string_view bytes, int timeoutMs);
  int writeFd() const { return ownOut_ ? ownOut_.get() : outFd_; }

  int inFd_;
  int outFd_;
  termios cooked_;
  termios raw_;
  int toneFd_ = -1;
  WakePipe wake_;
  HostFd ownOut_;  // the terminal opened again, non-blocking; none if it cannot be
  std::string leaveBytes_;
  std::string enterBytes_;
  bool installed_ = false;
  bool held_ = false;    // the program's modes are on
  bool redraw_ = false;  // taken back after a stop or a signal its handler let go on
};

}  // namespace kinetor::platform
