#include "platform/posix/terminal_signals.h"

#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kinetor::platform {

namespace {

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kMaxBytes = 256;
constexpr std::size_t kHandled = std::size(kFatalSignals) + std::size(kOtherSignals);

// Zero-initialised and written only outside the handlers while they are
// blocked or not yet installed.
struct SignalState {
  volatile sig_atomic_t installed;
  volatile sig_atomic_t armed;
  volatile sig_atomic_t resized;
  volatile sig_atomic_t continued;
  volatile sig_atomic_t toneFd;
  int inFd;
  int outFd;
  int wakeFd;
  termios cooked;
  termios raw;
  char leave[kMaxBytes];
  std::size_t leaveLength;
  char enter[kMaxBytes];
  std::size_t enterLength;
  int signals[kHandled];
  struct sigaction previous[kHandled];
};

SignalState state;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(state.wakeFd, &byte, 1);
}

void leaveTerminal() {
  if (state.toneFd >= 0) ioctl(state.toneFd, KIOCSOUND, 0);
  writeAll(state.outFd, state.leave, state.leaveLength);
  tcsetattr(state.inFd, TCSADRAIN, &state.cooked);
}

void enterTerminal() {
  tcsetattr(state.inFd, TCSADRAIN, &state.raw);
  writeAll(state.outFd, state.enter, state.enterLength);
}

// Every handler runs with all signals blocked, so none interrupts another.
struct sigaction actionFor(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

void setHandler(int signal, void (*handler)(int), int flags) {
  const struct sigaction action = actionFor(handler, flags);
  sigaction(signal, &action, nullptr);
}

void unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void onFatal(int signal) {
  const int savedErrno = errno;
  if (!state.armed && (signal == SIGINT || signal == SIGQUIT)) {
    errno = savedErrno;  // meant for the child program that has the terminal
    return;
  }
  if (state.armed) leaveTerminal();
  setHandler(signal, SIG_DFL, 0);
  raise(signal);
  unblock(signal);  // the default action happens here
  errno = savedErrno;
}

void onStop(int) {
  const int savedErrno = errno;
  const bool armed = state.armed;
  if (armed) leaveTerminal();
  setHandler(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);
  unblock(SIGTSTP);  // stops here, unless the process group is orphaned
  setHandler(SIGTSTP, onStop, SA_RESTART);
  if (armed && state.armed) {
    enterTerminal();
    state.continued = 1;
    wake();
  }
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  if (state.armed) {
    // Whoever stopped this program may have changed the modes meanwhile.
    enterTerminal();
    state.continued = 1;
    wake();
  }
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  state.resized = 1;
  wake();
  errno = savedErrno;
}

void ignoreSignal(int signal) { setHandler(signal, SIG_IGN, 0); }

bool copyBytes(std::string_view from, char* to, std::size_t& length) {
  if (from.size() > kMaxBytes) return false;
  std::memcpy(to, from.data(), from.size());
  length = from.size();
  return true;
}

}  // namespace

bool installTerminalSignals(const TerminalSignalSetup& setup) {
  if (state.installed) return false;
  if (!copyBytes(setup.leave, state.leave, state.leaveLength) ||
      !copyBytes(setup.enter, state.enter, state.enterLength)) {
    return false;
  }
  state.inFd = setup.inFd;
  state.outFd = setup.outFd;
  state.wakeFd = setup.wakeFd;
  state.cooked = setup.cooked;
  state.raw = setup.raw;
  state.toneFd = -1;
  state.resized = 0;
  state.continued = 0;
  state.armed = 1;

  std::size_t index = 0;
  const auto install = [&index](int signal, void (*handler)(int), int flags) {
    const struct sigaction action = actionFor(handler, flags);
    state.signals[index] = signal;
    sigaction(signal, &action, &state.previous[index]);
    return state.previous[index++].sa_handler;
  };
  for (const int signal : kFatalSignals) {
    // A signal ignored on purpose (nohup, a background job) stays ignored.
    if (install(signal, onFatal, 0) == SIG_IGN) ignoreSignal(signal);
  }
  install(SIGTSTP, onStop, SA_RESTART);
  install(SIGCONT, onContinue, SA_RESTART);
  install(SIGWINCH, onResize, SA_RESTART);
  state.installed = 1;
  return true;
}

void uninstallTerminalSignals() {
  if (!state.installed) return;
  state.armed = 0;
  for (std::size_t i = 0; i < kHandled; ++i) sigaction(state.signals[i], &state.previous[i], nullptr);
  state.installed = 0;
}

void setTerminalSignalsArmed(bool armed) { state.armed = armed ? 1 : 0; }

void setTerminalSignalsToneFd(int fd) { state.toneFd = fd; }

bool takeResizeSignal() {
  if (!state.resized) return false;
  state.resized = 0;
  return true;
}

bool takeContinueSignal() {
  if (!state.continued) return false;
  state.continued = 0;
  return true;
}

}  // namespace kinetor::platform
