#include "platform/posix/terminal_signals.h"

#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
  volatile sig_atomic_t stopped;
  volatile sig_atomic_t ending;
  volatile sig_atomic_t toneFd;
  int inFd;
  int outFd;
  int wakeFd;
  termios cooked;
  char leave[kMaxBytes];
  std::size_t leaveLength;
  std::size_t count;
  int signals[kHandled];
  struct sigaction previous[kHandled];
  struct sigaction ours[kHandled];
};

SignalState state;

void wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(state.wakeFd, &byte, 1);
}

// After a fault: what can be done without waiting.
void restoreWithoutWaiting() {
  if (state.toneFd >= 0) ioctl(state.toneFd, KIOCSOUND, 0);
  const char* bytes = state.leave;
  std::size_t length = state.outFd >= 0 ? state.leaveLength : 0;
  while (length > 0) {
    const ssize_t written = write(state.outFd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // full or stopped: the modes still come back
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  tcsetattr(state.inFd, TCSANOW, &state.cooked);
}

std::size_t indexFor(int signal) {
  for (std::size_t i = 0; i < state.count; ++i) {
    if (state.signals[i] == signal) return i;
  }
  return kHandled;
}

const struct sigaction* previousFor(int signal) {
  const std::size_t index = indexFor(signal);
  return index < kHandled ? &state.previous[index] : nullptr;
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

// Signals that cannot wait for the loop: a fault repeats or goes on
// corrupting, and abort() raises SIGABRT again once the handler returns.
bool isUrgent(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGTRAP || signal == SIGSYS || signal == SIGABRT;
}

bool isFault(int signal) { return isUrgent(signal) && signal != SIGABRT; }

// What the handler does at once: the previous disposition takes the signal.
void handOver(int signal, siginfo_t* info, void* context) {
  const struct sigaction* previous = previousFor(signal);
  if (previous == nullptr) {
    setHandler(signal, SIG_DFL, 0);
  } else if (isFault(signal) && info != nullptr && info->si_code > 0) {
    // The kernel raised it: with the old disposition back the instruction
    // faults again at its real address, for whoever handled it before us
    // (a sanitizer) or for the core dump.
    sigaction(signal, previous, nullptr);
    return;
  } else if (isHandler(*previous)) {
    if ((previous->sa_flags & SA_SIGINFO) != 0) {
      previous->sa_sigaction(signal, info, context);
    } else {
      previous->sa_handler(signal);
    }
    return;
  } else {
    sigaction(signal, previous, nullptr);
  }
  raise(signal);
  unblock(signal);  // the default action happens here
}

void onEnding(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (!state.armed) {
    // A child program has the terminal: SIGINT and SIGQUIT were typed for
    // it; anything else ends us without touching the terminal.
    if (signal != SIGINT && signal != SIGQUIT) handOver(signal, info, context);
  } else if (isUrgent(signal)) {
    restoreWithoutWaiting();
    handOver(signal, info, context);
  } else {
    if (state.ending == 0) state.ending = signal;
    wake();
  }
  errno = savedErrno;
}

void onStop(int) {
  const int savedErrno = errno;
  state.stopped = 1;
  wake();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  state.continued = 1;
  wake();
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

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

// A process's parent, from /proc; 0 when it cannot be read.
pid_t parentOf(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return 0;
  char text[512];
  const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  // The name in parentheses may hold anything: the fields follow the last ')'.
  const char* close = std::strrchr(text, ')');
  int parent = 0;
  char status = 0;
  if (close == nullptr || std::sscanf(close + 1, " %c %d", &status, &parent) != 2) return 0;
  return parent;
}

}  // namespace

bool installTerminalSignals(const TerminalSignalSetup& setup) {
  if (state.installed) return false;
  if (!copyBytes(setup.leave, state.leave, state.leaveLength)) return false;
  state.inFd = setup.inFd;
  state.outFd = setup.outFd;
  state.wakeFd = setup.wakeFd;
  state.cooked = setup.cooked;
  state.toneFd = -1;
  state.resized = 0;
  state.continued = 0;
  state.stopped = 0;
  state.ending = 0;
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
  // No SA_RESTART: a call the signal lands in returns, and the loop sees it.
  struct sigaction ending = actionFor(nullptr, SA_SIGINFO);
  ending.sa_sigaction = onEnding;
  for (const int signal : kEndingSignals) install(signal, ending, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && state.count < std::size(kEndingSignals) + kMaxRealTimeSignals;
       ++signal) {
    install(signal, ending, true);
  }
  for (const int signal : kIgnoredSignals) install(signal, actionFor(SIG_IGN, 0));
  install(SIGTSTP, actionFor(onStop, 0));
  install(SIGCONT, actionFor(onContinue, 0));
  install(SIGWINCH, actionFor(onResize, 0));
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

bool takeResizeSignal() { return take(state.resized); }
bool takeContinueSignal() { return take(state.continued); }
bool takeStopSignal() { return take(state.stopped); }

int takeEndingSignal() {
  const int signal = state.ending;
  state.ending = 0;
  return signal;
}

bool endingSignalPending() { return state.ending != 0; }

bool signalsPending() { return state.resized || state.continued || state.stopped || state.ending; }

void deliverEndingSignal(int signal) {
  const std::size_t index = indexFor(signal);
  if (index == kHandled) return;
  const struct sigaction& previous = state.previous[index];
  if (isHandler(previous)) {
    // Theirs runs now, as the signal's handler; if it returns the program
    // goes on.
    sigaction(signal, &previous, nullptr);
    raise(signal);
    sigaction(signal, &state.ours[index], nullptr);
    return;
  }
  const struct sigaction byDefault = actionFor(SIG_DFL, 0);
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
  unblock(signal);  // the default action happens here
  sigaction(signal, &state.ours[index], nullptr);
}

void stopByDefault(bool wholeGroup) {
  struct sigaction before {};
  const struct sigaction byDefault = actionFor(SIG_DFL, 0);
  sigaction(SIGTSTP, &byDefault, &before);
  if (wholeGroup) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  unblock(SIGTSTP);  // stops here until SIGCONT, unless the group is orphaned
  sigaction(SIGTSTP, &before, nullptr);
}

bool processGroupCanStop() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  pid_t pid = getppid();
  // A group of the system's size at most; a loop in /proc ends the walk too.
  for (int depth = 0; depth < 4096 && pid > 0; ++depth) {
    const pid_t parentGroup = getpgid(pid);
    if (parentGroup < 0) return false;
    if (parentGroup != group) return getsid(pid) == session;
    pid = parentOf(pid);
  }
  return false;
}

}  // namespace kinetor::platform
