/*
 * Checks the text of a progress line and the terminal bytes a display sends for it. progressLine
 * is tested as a plain function of its arguments. ProgressDisplay keeps state between calls, so
 * its tests feed updates in order and compare what each returns; an empty string means nothing is
 * drawn. Times are passed in as seconds, so no test waits for a clock.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace kinetor {
namespace {

// The figures worked out by hand: the rate is done over the time so far,
// the time left what remains at that rate, rounded up.
TEST(ProgressLine, SaysDoneOfTotalRateAndTimeLeft) {
  // A line may take one column less than the width. The long name's line has 63 characters, so it
  // fits 64 columns; at 63 only 62 are left, and the name gives up four characters for three dots.
  struct Case {
    const char* name;
    const char* what;
    std::uint64_t done, total;
    double seconds;
    std::size_t columns;
    std::string line;
  };
  const Case cases[] = {
      {"nothing done yet: no rate", "WALK.gif", 0, 2000, 0.5, 80, "WALK.gif: 0 of 2000 frames"},
      {"a whole rate", "WALK.gif", 1200, 2000, 3.0, 80, "WALK.gif: 1200 of 2000 frames, 400 a second, 0:02 left"},
      {"a slow rate has a decimal; 64.7 s left is 1:05", "W", 3, 100, 2.0, 80, "W: 3 of 100 frames, 1.5 a second, 1:05 left"},
      {"hours", "W", 1, 10000, 1.0, 80, "W: 1 of 10000 frames, 1.0 a second, 2:46:39 left"},
      {"all done", "W", 50, 50, 2.0, 80, "W: 50 of 50 frames, 25 a second, 0:00 left"},
      {"fits in one column less than the width", "A-LONGER-NAME.gif", 1200, 2000, 3.0, 64,
       "A-LONGER-NAME.gif: 1200 of 2000 frames, 400 a second, 0:02 left"},
      {"one more and the name loses its start", "A-LONGER-NAME.gif", 1200, 2000, 3.0, 63,
       "...NGER-NAME.gif: 1200 of 2000 frames, 400 a second, 0:02 left"},
      {"no room for a name: the figures, cut", "WALK.gif", 1200, 2000, 3.0, 40,
       "1200 of 2000 frames, 400 a second, 0:02"},
      {"a name is cut between characters", "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB.gif", 0, 10, 0, 26,
       "...\xC3\xAB\xC3\xAB.gif: 0 of 10 frames"},
      {"a name of UTF-8 takes a column a character", "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB.gif", 0, 10, 0,
       27, "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB.gif: 0 of 10 frames"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressLine(c.what, "frames", c.done, c.total, c.seconds, c.columns), c.line) << c.name;
  }
}

// One job's updates in turn, and what each sends to the terminal.
struct Step {
  // Both figures count from the start of the job, not from the step before.
  std::uint64_t done;
  double seconds;
  std::string bytes;
};

void play(const char* name, std::uint64_t total, const std::vector<Step>& steps) {
  // One display serves all the steps, as what an update sends depends on what was drawn before and
  // when.
  ProgressDisplay display("A", "frames", total, 80);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(display.update(steps[i].done, steps[i].seconds), steps[i].bytes) << name << ", step " << i;
  }
}

TEST(ProgressDisplay, ShowsLongWorkOnlyAndRedrawsInPlace) {
  // The first line drawn for 100000 frames is 52 characters long, the second 50, hence the two
  // blanks at the end of the second.
  const std::string blank52(52, ' ');
  play("a second's work is judged by its rate after a quarter of one", 100,
       {{5, 0.1, ""},
        {10, 0.3, "\rA: 10 of 100 frames, 33 a second, 0:03 left"},
        {11, 0.35, ""},  // ten redraws a second at most
        {20, 0.45, "\rA: 20 of 100 frames, 44 a second, 0:02 left"}});
  play("work that will be done within the second never shows", 100,
       {{50, 0.3, ""}, {90, 0.9, ""}, {100, 0.95, ""}});
  play("after a second it shows, rate or not", 100, {{0, 0.9, ""}, {0, 1.0, "\rA: 0 of 100 frames"}});
  play("a shorter line blanks what is left of the longer", 100000,
       {{10000, 0.3, "\rA: 10000 of 100000 frames, 33333 a second, 0:03 left"},
        {20000, 400, "\rA: 20000 of 100000 frames, 50 a second, 26:40 left  "}});

  // These updates only bring the display into the state that clear is tested on. It must blank 52
  // columns, not the 50 of the latest text, and return to the line's start.
  ProgressDisplay shown("A", "frames", 100000, 80);
  shown.update(10000, 0.3);
  shown.update(20000, 400);
  EXPECT_EQ(shown.clear(), "\r" + blank52 + "\r") << "the longest line drawn is blanked";
  EXPECT_EQ(shown.update(30000, 500), "") << "nothing after the end";
  EXPECT_EQ(shown.clear(), "");

  ProgressDisplay never("A", "frames", 100, 80);
  never.update(100, 0.2);
  EXPECT_EQ(never.clear(), "") << "nothing drawn, nothing to clear";
  // Five seconds would be long enough to show a line, but clear has ended the display even though
  // it never drew.
  EXPECT_EQ(never.update(100, 5), "");
}

}  // namespace
}  // namespace kinetor
