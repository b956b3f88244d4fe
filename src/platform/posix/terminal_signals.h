// The terminal's signal handling. A handler only records its signal and
// wakes the program through a self-pipe; the program's own loop does the
// terminal work (takeEndingSignal, takeStopSignal), so no handler ever waits
// on a terminal whose output is stopped or full.
//
// A signal whose default action ends the program is recorded; the loop then
// restores the terminal and delivers it (deliverEndingSignal) to the handler
// installed before ours, or to the default action. Two exceptions: a fault
// (SIGSEGV, SIGBUS, ..., and SIGABRT, which abort() repeats) cannot wait for
// the loop, so its handler restores the modes and writes the restoring bytes
// without waiting, then hands over; and while a child program has the
// terminal, a signal touches nothing of it and acts at once. SIGPIPE and
// SIGXFSZ are ignored: the write fails instead. SIGTSTP asks the loop to stop,
// SIGCONT and SIGWINCH ask it to take the terminal again and repaint.
#pragma once

#include <termios.h>

#include <string_view>

namespace kinetor::platform {

struct TerminalSignalSetup {
  int inFd = -1;      // where the termios modes are set
  int outFd = -1;     // where the restoring bytes go after a fault: never waits
  int wakeFd = -1;    // the self-pipe's write end
  termios cooked{};   // the modes to leave the terminal in
  std::string_view leave;  // bytes that undo the program's (written after a fault)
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
bool takeStopSignal();
// The first ending signal recorded and not yet delivered, or 0.
int takeEndingSignal();
// Whether an ending signal is waiting for the loop, which is left to take it.
bool endingSignalPending();
// Whether any signal is waiting for the loop.
bool signalsPending();

// Hands an ending signal to whoever had it before us, or to the default
// action, which ends the program here. Returns when a handler of theirs let
// the program go on; ours is in place again then.
void deliverEndingSignal(int signal);

// Stops the process, or its whole process group, by SIGTSTP's default
// action, whatever handler it has; returns once it is continued.
void stopByDefault(bool wholeGroup);

// Whether a stop can happen at all: a shell with job control must be there
// to continue us. It is when the nearest ancestor outside our process group
// is in our session (the group is not orphaned).
bool processGroupCanStop();

}  // namespace kinetor::platform
