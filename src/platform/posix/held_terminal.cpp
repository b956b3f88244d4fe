/*
 * Takes a terminal into raw mode and gives it back. install() passes the descriptors, both sets of
 * modes and the leave and enter strings to the signal handlers; enter() then sets the raw modes
 * and arms those handlers, and leave() restores the cooked modes before disarming them. A terminal
 * found gone while entering, writing or waiting for keys ends the process through hangUp().
 */
#include "platform/posix/held_terminal.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/terminal_signals.h"

namespace kinetor::platform {

bool openStandardTerminal(termios& cooked, TerminalProfile& profile, std::string& error) {
  if (!readTerminalModes(STDIN_FILENO, STDOUT_FILENO, cooked, error)) return false;
  profile = loadTerminalProfile(std::getenv("TERM"), STDOUT_FILENO);
  return drawsOnTerminal(profile, error);
}

HeldTerminal::HeldTerminal(int inFd, int outFd, const termios& cooked)
    : inFd_(inFd), outFd_(outFd), cooked_(cooked), raw_(rawModes(cooked)) {}

HeldTerminal::~HeldTerminal() {
  if (installed_) uninstallTerminalSignals();
}

bool HeldTerminal::install(std::string_view leave, std::string_view enter, std::string_view inUse,
                           std::string& error) {
  // The pipe opens first because the setup below hands its write end to the handlers.
  if (!wake_.open()) {
    error = "KINETOR cannot set up its terminal";
    return false;
  }
  TerminalSignalSetup setup;
  setup.inFd = inFd_;
  setup.outFd = outFd_;
  setup.wakeFd = wake_.writeFd();
  setup.cooked = cooked_;
  setup.raw = raw_;
  setup.leave = leave;
  setup.enter = enter;
  if (!installTerminalSignals(setup)) {
    error = inUse;
    return false;
  }
  // Set only on success: a holder refused because another has the handlers must not uninstall them
  // in its destructor.
  installed_ = true;
  return true;
}

void HeldTerminal::setToneFd(int fd) {
  toneFd_ = fd;
  setTerminalSignalsToneFd(fd);
}

void HeldTerminal::enter(std::string_view bytes) {
  if (tcsetattr(inFd_, TCSADRAIN, &raw_) != 0 && isHangUpError(errno)) hangUp();
  // Armed before the write, which can block, so a signal then still restores.
  setTerminalSignalsArmed(true);
  write(bytes);
}

void HeldTerminal::leave(std::string_view bytes) {
  // The handlers stay armed until the modes are back (TCSADRAIN can wait a
  // while): a signal meanwhile restores the terminal itself, twice is harmless.
  writeBytesBestEffort(outFd_, bytes);
  tcsetattr(inFd_, TCSADRAIN, &cooked_);
  setTerminalSignalsArmed(false);
}

void HeldTerminal::write(std::string_view bytes) {
  if (!writeAllBytes(outFd_, bytes)) hangUp();
}

// _exit runs no destructors, so the tone and the cooked modes are given back by hand here. TCSANOW
// does not wait for pending output, which a vanished terminal may never take.
void HeldTerminal::hangUp() {
  setTerminalSignalsArmed(false);
  if (toneFd_ >= 0) ioctl(toneFd_, KIOCSOUND, 0);
  tcsetattr(inFd_, TCSANOW, &cooked_);
  _exit(kHangUpExitStatus);
}

void HeldTerminal::pump(terminal::KeyDecoder& decoder, int timeoutMs, std::vector<terminal::KeyCode>& keys) {
  if (!pumpKeys(inFd_, wake_, decoder, timeoutMs, keys)) hangUp();
}

bool HeldTerminal::takeRedraw() {
  wake_.drain();
  // Both signals are taken before the ||, which would skip the second call whenever the first
  // returned true.
  const bool resized = takeResizeSignal();
  const bool continued = takeContinueSignal();
  return resized || continued;
}

}  // namespace kinetor::platform
