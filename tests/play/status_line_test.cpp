/*
 * Checks the text of the player's status line, both whole and in its parts. Each case starts from
 * walkAt's plain playing state, changes a few fields and compares the exact string from
 * statusText. The time and speed formatters are then tested directly at their boundaries.
 */
#include "play/status_line.h"

#include <gtest/gtest.h>

namespace kinetor::play {
namespace {

using std::chrono::milliseconds;

// `image` counts from 0 but is shown from 1, so 3 reads "image 4"; -1 reads "blank".
StatusFields walkAt(std::uint64_t frame, int image, long ms) {
  StatusFields fields;
  fields.name = "WALK.KX";
  fields.frame = frame;
  fields.frames = 80;
  fields.image = image;
  fields.time = milliseconds(ms);
  fields.total = milliseconds(8500);
  return fields;
}

TEST(StatusLine, ShowsFrameImageTimeSpeedAndLoop) {
  struct Case {
    const char* name;
    StatusFields fields;
    std::string expected;
  };
  StatusFields paused = walkAt(12, 3, 1150);
  paused.paused = true;
  paused.speedExponent = -1;
  StatusFields ended = walkAt(80, 7, 8500);
  ended.ended = true;
  ended.loop = true;
  // Tenths are cut, not rounded: 3999 ms shows 0:03.9. The dropped count and the "(2/3)" file
  // position appear only when set, as here.
  StatusFields dropping = walkAt(40, 7, 3999);
  dropping.dropped = 3;
  dropping.speedExponent = 2;
  dropping.fileNumber = 2;
  dropping.fileCount = 3;
  StatusFields droppedOne = walkAt(2, 1, 100);
  droppedOne.dropped = 1;
  StatusFields warned = walkAt(1, -1, 0);
  warned.warning = "skipped an image beyond the screens";
  const Case cases[] = {
      {"playing", walkAt(1, 0, 0), " frame 1/80  image 1  0:00.0/0:08.5  x1  loop off  WALK.KX"},
      {"paused", paused, " PAUSED  frame 12/80  image 4  0:01.1/0:08.5  x1/2  loop off  WALK.KX"},
      {"at the end", ended, " END  frame 80/80  image 8  0:08.5/0:08.5  x1  loop on  WALK.KX"},
      {"dropping, of several files", dropping,
       " frame 40/80  image 8  0:03.9/0:08.5  x4  loop off  dropped 3  WALK.KX (2/3)"},
      {"one dropped", droppedOne, " frame 2/80  image 2  0:00.1/0:08.5  x1  loop off  dropped 1  WALK.KX"},
      {"a warning first", warned,
       " skipped an image beyond the screens  frame 1/80  blank  0:00.0/0:08.5  x1  loop off  WALK.KX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = statusText(c.fields, 100);
    ASSERT_EQ(line.size(), 100u);
    // The line is padded with spaces to the full width. An expected text over 100 characters would
    // wrap this unsigned subtraction.
    EXPECT_EQ(line, c.expected + std::string(100 - c.expected.size(), ' '));
  }
}

TEST(StatusLine, IsCutToTheWindowAndKeepsToAscii) {
  StatusFields fields = walkAt(1, 0, 0);
  EXPECT_EQ(statusText(fields, 20), " frame 1/80  image 1");
  EXPECT_EQ(statusText(fields, 0), "");
  fields.name = "W\xc3\xa4LK\x1b.KX";
  const std::string line = statusText(fields, 80);
  EXPECT_NE(line.find("W??LK?.KX"), std::string::npos) << line;
}

TEST(StatusLine, TimesAndSpeeds) {
  EXPECT_EQ(formatPlayTime(milliseconds(0)), "0:00.0");
  EXPECT_EQ(formatPlayTime(milliseconds(65349)), "1:05.3");
  EXPECT_EQ(formatPlayTime(milliseconds(3599999)), "59:59.9");
  // Hours appear only from 3600000 ms on, and the minutes then take two digits.
  EXPECT_EQ(formatPlayTime(milliseconds(3600000)), "1:00:00.0");
  EXPECT_EQ(formatPlayTime(milliseconds(3600000 + 61000)), "1:01:01.0");
  // A negative time is shown as zero.
  EXPECT_EQ(formatPlayTime(milliseconds(-5)), "0:00.0");
  EXPECT_EQ(formatSpeed(0), "x1");
  // The argument is a power of two: 6 gives 2^6 = 64, and -3 gives 1/8.
  EXPECT_EQ(formatSpeed(6), "x64");
  EXPECT_EQ(formatSpeed(-3), "x1/8");
}

}  // namespace
}  // namespace kinetor::play
