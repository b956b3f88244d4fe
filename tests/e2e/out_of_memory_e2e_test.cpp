// The full-screen program under an address-space limit (ulimit -v) too small
// for it: one clear line after the terminal is given back, and a failing
// status; never an abort over a raw terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/kx_fixture.h"
#include "support/pty_terminal.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

constexpr char kMessage[] = "kinetor: not enough memory to go on";

enum class Outcome { Ran, OutOfMemory, NeverStarted, Other };

struct LimitedRun {
  Outcome outcome = Outcome::Other;
  std::string screen;
};

// One run at `kilobytes` of address space, quit at once if it comes up.
LimitedRun runLimited(const TempDir& dir, long kilobytes) {
  PtyOptions options;
  options.cwd = dir.path().string();
  options.env = {{"HOME", dir.path().string()}};
  PtyTerminal term({"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\"", KINETOR_BINARY},
                   options);
  LimitedRun run;
  const bool up = term.waitUntil([&] { return term.contains("Istruzioni") || !term.running(); }, 5s);
  if (up && term.running()) {
    term.sendKey(Key::Esc);
    term.waitForText("USCIRE");
    term.send("s");
  }
  const std::optional<ExitStatus> status = term.waitForExit();
  run.screen = term.screenText();
  if (!status) return run;
  const bool tookTerminal = term.contains("Istruzioni") || term.contains("KINETOR");
  if (*status == ExitStatus{.exited = true, .code = 0}) {
    run.outcome = Outcome::Ran;
  } else if (*status == ExitStatus{.exited = true, .code = 1} && term.cursorVisible()) {
    // The line stands on a row of its own, below what was on the screen.
    for (int row = 1; row <= term.rows(); ++row) {
      if (term.row(row).rfind(kMessage, 0) == 0) run.outcome = Outcome::OutOfMemory;
    }
  } else if (!tookTerminal) {
    // The dynamic loader or the C library gave up before main.
    run.outcome = Outcome::NeverStarted;
  }
  return run;
}

TEST(OutOfMemoryEndToEnd, EveryLimitEndsInAMessageOrAWholeRun) {
#ifdef KINETOR_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit here";
#endif
  TempDir dir;
  // A listing of long names, which takes memory beyond start-up.
  for (int i = 0; i < 300; ++i) dir.write("a_script_with_a_long_name_" + std::to_string(i) + ".kxs", "T\nLARGE\n.\nE\n.\n");

  // The smallest limit it runs in, to 64 KiB.
  long low = 1024;
  long high = 256 * 1024;
  ASSERT_EQ(runLimited(dir, high).outcome, Outcome::Ran);
  while (high - low > 64) {
    const long middle = (low + high) / 2;
    (runLimited(dir, middle).outcome == Outcome::Ran ? high : low) = middle;
  }
  // Below it, down to where the program cannot even be loaded. Near the
  // edge a lower limit may still run: when the heap cannot grow, malloc
  // maps memory elsewhere, so the peak a run reaches depends on the limit.
  int messages = 0;
  for (long limit = high - 64; limit > 1024; limit -= 64) {
    const LimitedRun run = runLimited(dir, limit);
    SCOPED_TRACE(std::to_string(limit) + " KiB");
    ASSERT_NE(run.outcome, Outcome::Other) << run.screen;
    if (run.outcome == Outcome::NeverStarted) break;
    if (run.outcome == Outcome::OutOfMemory) ++messages;
  }
  EXPECT_GT(messages, 0) << "no limit reached the program's own out-of-memory path";
}

// The player on a terminal: it plays and quits on q, or ends with one line
// and status 1 with the terminal given back, or never starts; never a hang,
// which the test's own timeout would end.
LimitedRun playLimited(const TempDir& dir, long kilobytes) {
  PtyOptions options;
  options.cwd = dir.path().string();
  PtyTerminal term({"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" play --graphics symbols P.KX",
                    KINETOR_BINARY},
                   options);
  LimitedRun run;
  const bool up = term.waitUntil([&] { return term.contains("frame ") || !term.running(); }, 5s);
  if (up && term.running()) term.send("q");
  const std::optional<ExitStatus> status = term.waitForExit();
  run.screen = term.screenText();
  if (!status) return run;
  if (*status == ExitStatus{.exited = true, .code = 0}) {
    run.outcome = Outcome::Ran;
  } else if (*status == ExitStatus{.exited = true, .code = 127}) {
    run.outcome = Outcome::NeverStarted;
  } else if (*status == ExitStatus{.exited = true, .code = 1} && !term.altScreen() && term.cursorVisible()) {
    const bool said = term.contains("kinetor play: not enough memory") || term.contains("cannot load the chafa library") ||
                      term.contains("kinetor: not enough memory to start");
    if (said) run.outcome = Outcome::OutOfMemory;
  }
  return run;
}

TEST(OutOfMemoryEndToEnd, PlayUnderEveryLimitPlaysOrSaysWhy) {
#ifdef KINETOR_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit here";
#endif
  TempDir dir;
  dir.write("P.KX", KxFixture{}.bytes());
  long low = 1024;
  long high = 256 * 1024;
  ASSERT_EQ(playLimited(dir, high).outcome, Outcome::Ran) << playLimited(dir, high).screen;
  while (high - low > 64) {
    const long middle = (low + high) / 2;
    (playLimited(dir, middle).outcome == Outcome::Ran ? high : low) = middle;
  }
  int messages = 0;
  for (long limit = high - 64; limit > 1024; limit -= 256) {
    const LimitedRun run = playLimited(dir, limit);
    SCOPED_TRACE(std::to_string(limit) + " KiB");
    ASSERT_NE(run.outcome, Outcome::Other) << run.screen;
    if (run.outcome == Outcome::NeverStarted) break;
    if (run.outcome == Outcome::OutOfMemory) ++messages;
  }
  EXPECT_GT(messages, 0) << "no limit reached the player's own out-of-memory path";
}

}  // namespace
}  // namespace kinetor::test
