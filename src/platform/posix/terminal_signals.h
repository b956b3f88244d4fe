// The terminal's signal handling. A handler may only make async-signal-safe
// calls, so everything it needs (the descriptors, both termios states, the
// bytes that restore the terminal) is copied here beforehand.
//
// Every signal whose default action ends the program restores the terminal
// first, then hands over to the handler installed before ours, or ends the
// program by the default action. A fault the kernel raised (SIGSEGV, SIGBUS,
// ...) gets the old disposition back and returns, so it repeats at its real
// address for that handler or the core dump. SIGPIPE and SIGXFSZ are
// ignored: the write fails instead. SIGTSTP restores the terminal and stops;
// SIGCONT takes it back and asks for a repaint, as SIGWINCH does for a
// resize. The requests reach the program through a self-pipe it polls.
#pragma once

#include <termios.h>

#include <string_view>

namespace kinetor::platform {

struct TerminalSignalSetup {
  int inFd = -1;      // where the termios modes are set
  int outFd = -1;     // where the restoring bytes go
  int wakeFd = -1;    // the self-pipe's write end
  termios cooked{};   // the modes to leave the terminal in
  termios raw{};      // the program's modes
  std::string_view leave;  // bytes that undo `enter` (written on a signal)
  std::string_view enter;  // bytes sent when the program takes the terminal
};

// Installs the handlers; false if another terminal has them already or the
// bytes do not fit.
bool installTerminalSignals(const TerminalSignalSetup& setup);
// Puts back the dispositions found at install time, for each signal whose
// handler is still ours.
void uninstallTerminalSignals();

// While a child program has the terminal, a signal must not touch it, and
// SIGINT and SIGQUIT (typed for the child) must not end this program.
void setTerminalSignalsArmed(bool armed);
// The handlers stop the tone too.
void setTerminalSignalsToneFd(int fd);

// Each answers once whether its signal came since the last call.
bool takeResizeSignal();
bool takeContinueSignal();

}  // namespace kinetor::platform
