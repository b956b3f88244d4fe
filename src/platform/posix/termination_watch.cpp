// The signals that end the program, caught into a flag while a long job
// runs, so that the job stops at its next step and removes what it made;
// the signal then ends the program as it would have.
#include <signal.h>

#include <iterator>

#include "platform/platform.h"

namespace kinetor::platform {
namespace {

constexpr int kWatched[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The first signal caught; written by the handler, read and cleared only
// while no handler of ours is installed or the watch's owner asks.
volatile sig_atomic_t caught = 0;
int watches = 0;

void onTermination(int signal) {
  if (caught == 0) caught = signal;
}

bool isOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == onTermination;
}

class SignalWatch : public TerminationWatch {
 public:
  SignalWatch() {
    if (watches++ > 0) return;
    caught = 0;
    struct sigaction ours {};
    ours.sa_handler = onTermination;
    sigfillset(&ours.sa_mask);
    // A write the signal lands in goes on: the job stops between steps.
    ours.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
      sigaction(kWatched[i], nullptr, &previous_[i]);
      // A signal ignored on purpose (nohup, a background job) stays ignored.
      if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN) continue;
      sigaction(kWatched[i], &ours, nullptr);
    }
  }

  ~SignalWatch() override {
    if (--watches > 0) return;
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
      // Whoever replaced our handler meanwhile keeps theirs.
      struct sigaction current {};
      if (sigaction(kWatched[i], nullptr, &current) == 0 && isOurs(current)) {
        sigaction(kWatched[i], &previous_[i], nullptr);
      }
    }
    const int signal = caught;
    caught = 0;
    if (signal == 0) return;
    // Its old disposition takes it now: the default ends the program with
    // the signal's status, a handler before ours runs as it would have. It
    // is blocked only under a hold around the watch, which then keeps it.
    ::raise(signal);
  }

  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool pending() const override { return caught != 0; }

 private:
  struct sigaction previous_[std::size(kWatched)] {};
};

}  // namespace

std::unique_ptr<TerminationWatch> watchTermination() { return std::make_unique<SignalWatch>(); }

}  // namespace kinetor::platform
