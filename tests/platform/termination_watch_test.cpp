// The termination watch on POSIX signals, each case in a forked child: a
// signal caught while it lives only marks it pending, and ends the program,
// or reaches the handler there was before, once it goes.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/platform.h"
#include "support/child_process.h"

namespace kinetor::platform {
namespace {

using namespace std::chrono_literals;

volatile sig_atomic_t handled = 0;
void countSignal(int) { handled = handled + 1; }

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool handlerIs(int signal, void (*handler)(int)) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handler;
}

TEST(TerminationWatch, ASignalWaitsForTheWatchToGoThenEndsTheProgram) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    const test::ChildOutcome outcome = test::runInChild(
        [signal] {
          const struct rlimit noCore {0, 0};  // SIGQUIT's core file
          ::setrlimit(RLIMIT_CORE, &noCore);
          setHandler(signal, SIG_DFL);
          auto watch = watchTermination();
          ::raise(signal);
          if (!watch->pending()) return 1;
          watch.reset();
          return 2;  // still running
        },
        10s);
    EXPECT_FALSE(outcome.exited) << "exit " << outcome.code;
    EXPECT_EQ(outcome.signal, signal);
  }
}

TEST(TerminationWatch, TheHandlerBeforeGetsTheSignalOnceAndIsBackInPlace) {
  const test::ChildOutcome outcome = test::runInChild(
      [] {
        setHandler(SIGTERM, countSignal);
        auto watch = watchTermination();
        ::raise(SIGTERM);
        if (!watch->pending() || handled != 0) return 1;
        watch.reset();
        if (handled != 1) return 2;
        if (!handlerIs(SIGTERM, countSignal)) return 3;
        return 0;
      },
      10s);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 0);
}

// As under nohup: the hang-up stays ignored, and the job goes on.
TEST(TerminationWatch, AnIgnoredSignalStaysIgnored) {
  const test::ChildOutcome outcome = test::runInChild(
      [] {
        setHandler(SIGHUP, SIG_IGN);
        auto watch = watchTermination();
        if (!handlerIs(SIGHUP, SIG_IGN)) return 1;
        ::raise(SIGHUP);
        if (watch->pending()) return 2;
        watch.reset();
        return handlerIs(SIGHUP, SIG_IGN) ? 0 : 3;
      },
      10s);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 0);
}

TEST(TerminationWatch, AHandlerInstalledMeanwhileIsKept) {
  const test::ChildOutcome outcome = test::runInChild(
      [] {
        setHandler(SIGINT, SIG_DFL);
        auto watch = watchTermination();
        setHandler(SIGINT, countSignal);
        watch.reset();
        return handlerIs(SIGINT, countSignal) ? 0 : 1;
      },
      10s);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.code, 0);
}

// A hold over the commit inside the watch: the signal waits for the hold,
// then only marks the watch, and ends the program when the watch goes.
TEST(TerminationWatch, ASignalHeldBackReachesTheWatchWhenTheHoldGoes) {
  const test::ChildOutcome outcome = test::runInChild(
      [] {
        setHandler(SIGTERM, SIG_DFL);
        auto watch = watchTermination();
        auto hold = holdTermination();
        ::raise(SIGTERM);
        if (watch->pending()) return 1;
        hold.reset();
        if (!watch->pending()) return 2;
        watch.reset();
        return 3;
      },
      10s);
  EXPECT_FALSE(outcome.exited) << "exit " << outcome.code;
  EXPECT_EQ(outcome.signal, SIGTERM);
}

}  // namespace
}  // namespace kinetor::platform
