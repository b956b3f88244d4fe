#include "platform/posix/terminal_signals.h"

#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kinetor::platform {

namespace {

// Every signal whose default action ends the process, except SIGPIPE and
// SIGXFSZ, which are ignored: a write then fails with EPIPE or EFBIG and its
// caller's error path runs. The real-time signals end it too.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,  SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSEGV,
                                  SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kMaxBytes = 256;
constexpr std::size_t kMaxRealTimeSignals = 64;
constexpr std::size_t kHandled =
    std::size(kEndingSignals) + kMaxRealTimeSignals + std::size(kIgnoredSignals) + std::size(kOtherSignals);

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
  std::size_t count;
  int signals[kHandled];
  struct sigaction previous[kHandled];
  struct sigaction ours[kHandled];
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

// The program takes the terminal back and repaints at its next chance.
void retakeTerminal() {
  enterTerminal();
  state.continued = 1;
  wake();
}

const struct sigaction* previousFor(int signal) {
  for (std::size_t i = 0; i < state.count; ++i) {
    if (state.signals[i] == signal) return &state.previous[i];
  }
  return nullptr;
}

bool isHandler(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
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

bool isFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGTRAP || signal == SIGSYS;
}

void onEnding(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (!state.armed && (signal == SIGINT || signal == SIGQUIT)) {
    errno = savedErrno;  // meant for the child program that has the terminal
    return;
  }
  const bool armed = state.armed;
  if (armed) leaveTerminal();
  const struct sigaction* previous = previousFor(signal);
  if (previous == nullptr) {
    setHandler(signal, SIG_DFL, 0);
  } else if (isFault(signal) && info != nullptr && info->si_code > 0) {
    // The kernel raised it: with the old disposition back the instruction
    // faults again at its real address, for whoever handled it before us
    // (a sanitizer) or for the core dump.
    sigaction(signal, previous, nullptr);
    errno = savedErrno;
    return;
  } else if (isHandler(*previous)) {
    if ((previous->sa_flags & SA_SIGINFO) != 0) {
      previous->sa_sigaction(signal, info, context);
    } else {
      previous->sa_handler(signal);
    }
    // It let the program go on: so do we, on the program's terminal.
    if (armed && state.armed) retakeTerminal();
    errno = savedErrno;
    return;
  } else {
    sigaction(signal, previous, nullptr);
  }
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
  if (armed && state.armed) retakeTerminal();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  // Whoever stopped this program may have changed the modes meanwhile.
  if (state.armed) retakeTerminal();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  state.resized = 1;
  wake();
  errno = savedErrno;
}

bool copyBytes(std::string_view from, char* to, std::size_t& length) {
  if (from.size() > kMaxBytes) return false;
  std::memcpy(to, from.data(), from.size());
  length = from.size();
  return true;
}

bool sameDisposition(const struct sigaction& a, const struct sigaction& b) {
  if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO)) return false;
  return (a.sa_flags & SA_SIGINFO) != 0 ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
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
  state.count = 0;

  const auto install = [](int signal, const struct sigaction& action, bool keepIgnored = false) {
    const std::size_t index = state.count;
    state.signals[index] = signal;
    state.ours[index] = action;
    sigaction(signal, &action, &state.previous[index]);
    const struct sigaction& before = state.previous[index];
    // An ending signal ignored on purpose (nohup, a background job) stays
    // ignored.
    if (keepIgnored && (before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) {
      state.ours[index] = actionFor(SIG_IGN, 0);
      sigaction(signal, &state.ours[index], nullptr);
    }
    state.count = index + 1;
  };
  struct sigaction ending = actionFor(nullptr, SA_SIGINFO);
  ending.sa_sigaction = onEnding;
  for (const int signal : kEndingSignals) install(signal, ending, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && state.count < std::size(kEndingSignals) + kMaxRealTimeSignals;
       ++signal) {
    install(signal, ending, true);
  }
  for (const int signal : kIgnoredSignals) install(signal, actionFor(SIG_IGN, 0));
  install(SIGTSTP, actionFor(onStop, SA_RESTART));
  install(SIGCONT, actionFor(onContinue, SA_RESTART));
  install(SIGWINCH, actionFor(onResize, SA_RESTART));
  state.installed = 1;
  return true;
}

void uninstallTerminalSignals() {
  if (!state.installed) return;
  state.armed = 0;
  for (std::size_t i = 0; i < state.count; ++i) {
    // Whoever replaced our handler meanwhile keeps theirs.
    struct sigaction current {};
    if (sigaction(state.signals[i], nullptr, &current) == 0 && sameDisposition(current, state.ours[i])) {
      sigaction(state.signals[i], &state.previous[i], nullptr);
    }
  }
  state.count = 0;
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
