#include "platform/posix/held_terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/posix/terminal_signals.h"

namespace kinetor::platform {

namespace {

// How long the bytes that restore the terminal may wait for room when the
// program ends or stops: a terminal that does not read them by then (output
// stopped, a frozen emulator) gets its modes back without them.
constexpr int kLeaveWaitMs = 250;

// The terminal behind `fd` opened again for writing: a file description of
// our own, so non-blocking writes leave the shell's untouched.
HostFd openOwnOutput(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) != 0) return HostFd();
  HostFd own(::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat shared {}, opened {};
  if (!own || fstat(fd, &shared) != 0 || fstat(own.get(), &opened) != 0 || shared.st_rdev != opened.st_rdev) {
    return HostFd();
  }
  return own;
}

}  // namespace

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
  if (!wake_.open()) {
    error = "KINETOR cannot set up its terminal";
    return false;
  }
  ownOut_ = openOwnOutput(outFd_);
  leaveBytes_ = leave;
  enterBytes_ = enter;
  TerminalSignalSetup setup;
  setup.inFd = inFd_;
  // A handler may write only where it cannot block.
  setup.outFd = ownOut_ ? ownOut_.get() : -1;
  setup.wakeFd = wake_.writeFd();
  setup.cooked = cooked_;
  setup.leave = leave;
  if (!installTerminalSignals(setup)) {
    error = inUse;
    return false;
  }
  installed_ = true;
  return true;
}

void HeldTerminal::setToneFd(int fd) {
  toneFd_ = fd;
  setTerminalSignalsToneFd(fd);
}

// TCSANOW throughout: TCSADRAIN would wait, for ever, on a terminal whose
// output is stopped, and output is processed as it is written anyway.
void HeldTerminal::enter(std::string_view bytes) {
  if (tcsetattr(inFd_, TCSANOW, &raw_) != 0 && isHangUpError(errno)) hangUp();
  held_ = true;
  setTerminalSignalsArmed(true);
  write(bytes);
}

void HeldTerminal::leave(std::string_view bytes) { leaveWithin(bytes, kLeaveWaitMs); }

void HeldTerminal::leaveWithin(std::string_view bytes, int timeoutMs) {
  // The handlers stay armed until the modes are back: a fault meanwhile
  // restores the terminal itself, twice is harmless.
  writeBytesBestEffort(writeFd(), bytes, timeoutMs);
  tcsetattr(inFd_, TCSANOW, &cooked_);
  held_ = false;
  setTerminalSignalsArmed(false);
}

void HeldTerminal::write(std::string_view bytes) {
  const int fd = writeFd();
  while (!bytes.empty()) {
    serviceEnding();
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      // The terminal has no room: wait for it, or for a signal.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_.readFd(), POLLIN, 0}};
      if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) != 0) wake_.drain();
      continue;
    }
    hangUp();
  }
}

void HeldTerminal::hangUp() {
  // The kernel sends SIGHUP before it wakes a reader with the hang-up: the
  // signal ends the program as it would have.
  serviceEnding();
  setTerminalSignalsArmed(false);
  if (toneFd_ >= 0) ioctl(toneFd_, KIOCSOUND, 0);
  tcsetattr(inFd_, TCSANOW, &cooked_);
  _exit(kHangUpExitStatus);
}

void HeldTerminal::serviceEnding() {
  const int signal = takeEndingSignal();
  if (signal == 0) return;
  const bool held = held_;
  if (held) {
    if (toneFd_ >= 0) ioctl(toneFd_, KIOCSOUND, 0);
    leave(leaveBytes_);
  }
  deliverEndingSignal(signal);
  // A handler of theirs let the program go on: so do we, on its terminal.
  if (held) {
    enter(enterBytes_);
    redraw_ = true;
  }
}

void HeldTerminal::stop(bool wholeGroup) {
  if (!held_ || !processGroupCanStop()) return;
  if (toneFd_ >= 0) ioctl(toneFd_, KIOCSOUND, 0);
  leave(leaveBytes_);
  stopByDefault(wholeGroup);
  // Whoever stopped us may have changed the modes meanwhile.
  enter(enterBytes_);
  takeContinueSignal();
  redraw_ = true;
}

// As the terminal's own Ctrl-Z does in its cooked modes: the whole job stops.
void HeldTerminal::suspend() { stop(/*wholeGroup=*/true); }

void HeldTerminal::serviceSignals() {
  serviceEnding();
  // Whoever sent it meant this process: the rest of the group got its own.
  if (takeStopSignal()) stop(/*wholeGroup=*/false);
}

void HeldTerminal::pump(terminal::KeyDecoder& decoder, int timeoutMs, std::vector<terminal::KeyCode>& keys) {
  serviceSignals();
  // A wake-up drained while writing leaves its signal unseen: look first.
  if (signalsPending()) timeoutMs = 0;
  if (!pumpKeys(inFd_, wake_, decoder, timeoutMs, keys)) hangUp();
  serviceSignals();
}

void HeldTerminal::wake() {
  // A full pipe already wakes the reader.
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(wake_.writeFd(), &byte, 1);
}

bool HeldTerminal::takeRedraw() {
  wake_.drain();
  serviceSignals();
  const bool resized = takeResizeSignal();
  bool continued = takeContinueSignal();
  // Stopped by someone else (SIGSTOP): the modes may have changed meanwhile.
  if (continued && held_) enter(enterBytes_);
  continued = continued || redraw_;
  redraw_ = false;
  return resized || continued;
}

}  // namespace kinetor::platform
