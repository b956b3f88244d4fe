/*
 * Checks how a word sequence becomes a play: which image is shown, for how long, and from which
 * word it came. TimelineCursor yields the shows one after another, while summarizeTimeline gives
 * their number and total time, and the two must agree on each case of the table. Random sequences
 * are also compared with walkedPlay, a plain interpreter kept here as the yardstick. The last
 * tests turn durations into rounded time and find an image's place on its screen.
 */
#include "kx/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kinetor::kx {
namespace {

// Frame times and ticks are kept apart because the play speed scales them separately. word is the
// index of the word that began the show, and later words that lengthen it leave it alone.
Show show(int frame, std::uint64_t frameTimes, std::uint64_t ticks, std::size_t word) {
  return Show{frame, {frameTimes, ticks}, word};
}

// WALK: [ 1 2 3 4 5 6 7 8 ]10 D50 E, eight images each shown ten times, the
// last one held 50 ticks longer.
std::vector<Show> walkShows() {
  std::vector<Show> shows;
  for (int pass = 0; pass < 10; ++pass) {
    // Frame 0 stands at word 2, behind the loop start and its count, and keeps that index in all
    // ten passes.
    for (int frame = 0; frame < 8; ++frame) shows.push_back(show(frame, 1, 0, 2 + frame));
  }
  // The delay comes after the loop has closed, so it lengthens only the last of the 80 shows.
  shows.back().duration.ticks = 50;
  return shows;
}

std::vector<Show> play(const std::vector<SequenceWord>& words, int frameLimit) {
  TimelineCursor cursor(words, frameLimit);
  std::vector<Show> shows;
  while (auto next = cursor.next()) shows.push_back(*next);
  return shows;
}

// skipped lists the words passed over, with index and reason, in the order of the sequence. It
// defaults to none, so sound rows can leave it out.
struct Case {
  const char* name;
  std::vector<SequenceWord> words;
  int frameLimit;
  std::vector<Show> shows;
  Duration total;
  std::vector<SkippedWordAt> skipped = {};
};

using S = SkippedWord;

// Neighbouring shows of one image merge, also across a loop's seam. The body 0 1 0 played three
// times is 0 1 0 0 1 0 0 1 0: nine frame times but seven shows, and a merged show keeps word 4,
// where it began. A hold adds its ticks to the show before it, or to a blank one when there is
// none yet.
const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"walk", {-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4}, 8, walkShows(), {80, 50}},
      {"empty sequence", {}, 8, {}, {0, 0}},
      {"repeats of one image merge", {0, 0, 0, 1}, 2, {show(0, 3, 0, 0), show(1, 1, 0, 3)}, {4, 0}},
      {"holds before the first image show colour 0",
       {-3, 5, -3, 7, 0, 1},
       2,
       {show(kBlankFrame, 0, 12, 0), show(0, 1, 0, 4), show(1, 1, 0, 5)},
       {2, 12}},
      {"a hold of 0 before any image shows nothing", {-3, 0, 0}, 1, {show(0, 1, 0, 2)}, {1, 0}},
      {"only holds", {-3, 4, -1, 2, -3, 3, -2}, 1, {show(kBlankFrame, 0, 10, 0)}, {0, 10}},
      {"a hold's number is read as it stands, even when it looks like E", {0, -3, -4}, 1, {show(0, 1, 65532, 0)},
       {1, 65532}},
      {"E ends the play", {0, -4, 1, -3, 9}, 2, {show(0, 1, 0, 0)}, {1, 0}},
      {"E inside a loop ends at once", {-1, 3, 0, 1, -4, 2, -2, 3}, 4, {show(0, 1, 0, 2), show(1, 1, 0, 3)}, {2, 0}},
      {"an open loop (count 0) plays once to the end",
       {2, -1, 0, 0, 1},
       3,
       {show(2, 1, 0, 0), show(0, 1, 0, 3), show(1, 1, 0, 4)},
       {3, 0}},
      {"a loop with no end plays once whatever its count", {-1, 5, 0, 1}, 2, {show(0, 1, 0, 2), show(1, 1, 0, 3)},
       {2, 0}},
      {"a closed loop of count 0 plays once", {-1, 0, 0, 1, -2, 0}, 2,
       {show(0, 1, 0, 2), show(1, 1, 0, 3), show(0, 1, 0, 5)}, {3, 0}},
      {"the count is unsigned", {-1, -1, 0, -2}, 1, {show(0, 65535, 0, 2)}, {65535, 0}},
      {"a body's last image merges with its first the next time round",
       {-1, 3, 0, 1, 0, -2},
       2,
       {show(0, 1, 0, 2), show(1, 1, 0, 3), show(0, 2, 0, 4), show(1, 1, 0, 3), show(0, 2, 0, 4), show(1, 1, 0, 3),
        show(0, 1, 0, 4)},
       {9, 0}},
      {"a hold at a body's start falls on the image before it",
       {0, -1, 2, -3, 4, 1, -2},
       2,
       {show(0, 1, 4, 0), show(1, 2, 4, 5)},
       {3, 8}},
      {"a body of holds only, before any image", {-1, 2, -3, 5, -2, 0}, 1,
       {show(kBlankFrame, 0, 10, 2), show(0, 1, 0, 5)}, {1, 10}},
      {"frames beyond the screens are skipped",
       {0, 9, 2, 1},
       2,
       {show(0, 1, 0, 0), show(1, 1, 0, 3)},
       {2, 0},
       {{1, S::FrameBeyondScreens}, {2, S::FrameBeyondScreens}}},
      {"no screens: every frame is skipped", {0, -3, 3}, 0, {show(kBlankFrame, 0, 3, 1)}, {0, 3},
       {{0, S::FrameBeyondScreens}}},
      {"a loop end with no loop", {-2, 0}, 1, {show(0, 1, 0, 1)}, {1, 0}, {{0, S::LoopEndWithoutLoop}}},
      {"a loop start in a loop: its count word is read as a frame",
       {-1, 2, 0, -1, 1, -2},
       2,
       {show(0, 1, 0, 2), show(1, 1, 0, 4), show(0, 1, 0, 2), show(1, 1, 0, 4)},
       {4, 0},
       {{3, S::LoopStartInLoop}}},
      {"a negative word that is no command", {-5, 0, -32768}, 1, {show(0, 1, 0, 1)}, {1, 0},
       {{0, S::OtherNegative}, {2, S::OtherNegative}}},
      {"D as the last word", {0, -3}, 1, {show(0, 1, 0, 0)}, {1, 0}, {{1, S::MissingArgument}}},
      {"a loop start as the last word", {0, -1}, 1, {show(0, 1, 0, 0)}, {1, 0}, {{1, S::MissingArgument}}},
  };
  return kCases;
}

TEST(Timeline, ShowsTotalsAndSkippedWordsOfEachCase) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(play(c.words, c.frameLimit), c.shows);
    const TimelineSummary summary = summarizeTimeline(c.words, c.frameLimit);
    EXPECT_EQ(summary.shows, c.shows.size());
    // The check for an empty list comes first, as front() needs an element.
    EXPECT_EQ(summary.startsBlank, !c.shows.empty() && c.shows.front().frame == kBlankFrame);
    EXPECT_EQ(summary.total, c.total);
    EXPECT_EQ(summary.skipped, c.skipped);
  }
}

TEST(Timeline, SummaryNamesImagesNeverShownWeakLoopsAndWordsBehindE) {
  // [ 1 2 ]1 with frame 4 never named, then E inside [ 3 E ]0 (a hand-made
  // count of 0), three words behind it.
  const std::vector<SequenceWord> words = {-1, 1, 0, 1, -2, -1, 0, 2, -4, 0, -2, 1};
  const TimelineSummary summary = summarizeTimeline(words, 4);
  EXPECT_EQ(summary.shown, (std::vector<bool>{true, true, true, false}));
  // The second loop has count 0 but is not listed, because the E at word 8 stops the play before
  // its end at word 10.
  EXPECT_EQ(summary.loopsOfZeroOrOne, (std::vector<LoopAt>{{0, 1}}));
  EXPECT_EQ(summary.endWord, std::optional<std::size_t>(8));
  EXPECT_EQ(summary.wordsBehindEnd, 3u);
  // The second loop is not reported as open either, although the play ends inside it.
  EXPECT_FALSE(summary.openLoop);

  const TimelineSummary open = summarizeTimeline(std::vector<SequenceWord>{0, -1, 0, 0}, 1);
  // The index is that of the loop start itself. A loop that does not close is reported here and
  // not among the loops of 0 or 1.
  EXPECT_EQ(open.openLoop, std::optional<std::size_t>(1));
  EXPECT_TRUE(open.loopsOfZeroOrOne.empty());
  EXPECT_FALSE(open.endWord);
}

TEST(Timeline, LongestPlayIsAddedUpNotWalked) {
  // 10000 words: a loop of 65535 around 9997 words alternating frames 0
  // and 1, so each pass starts and ends on frame 0 and the passes meet.
  std::vector<SequenceWord> words = {-1, -1};
  // 9997 is odd, so the last i is 9996 and the body ends on frame 0, as it began.
  for (int i = 0; i < 9997; ++i) words.push_back(static_cast<SequenceWord>(i % 2));
  words.push_back(-2);
  ASSERT_EQ(words.size(), 10000u);
  const TimelineSummary summary = summarizeTimeline(words, 2);
  // 65535 passes of 9997 frame times each.
  EXPECT_EQ(summary.total, (Duration{655153395, 0}));
  // The 65534 seams between passes each merge two shows into one: 655153395 - 65534 = 655087861.
  EXPECT_EQ(summary.shows, 655087861u);

  // The cursor yields the first shows without walking the rest.
  TimelineCursor cursor(words, 2);
  EXPECT_EQ(cursor.next(), show(0, 1, 0, 2));
  EXPECT_EQ(cursor.next(), show(1, 1, 0, 3));
}

TEST(Timeline, CursorReportsEachKindOfSkippedWordOnce) {
  // Frames 5 and 6 do not exist; the loop meets them twice more.
  const std::vector<SequenceWord> words = {5, -1, 3, 0, 6, -2, -5};
  TimelineCursor cursor(words, 1);
  std::vector<SkippedWord> warnings;
  // Warnings are drained after each show and once more when the play is over, since the call that
  // finds the end may itself have passed over words.
  while (cursor.next()) {
    while (auto kind = cursor.takeWarning()) warnings.push_back(*kind);
  }
  while (auto kind = cursor.takeWarning()) warnings.push_back(*kind);
  EXPECT_EQ(warnings, (std::vector<SkippedWord>{S::FrameBeyondScreens, S::OtherNegative}));
}

// The play as the words say it, one word at a time and every loop pass
// walked: slow, but plainly right for short random sequences.
std::vector<Show> walkedPlay(const std::vector<SequenceWord>& words, int frameLimit) {
  std::vector<Show> shows;
  // Merges with the show before it if the frame is the same. Skipped words in between don't
  // matter, because only the last show is compared.
  auto showFrame = [&](int frame, std::size_t word) {
    if (!shows.empty() && shows.back().frame == frame) {
      ++shows.back().duration.frameTimes;
    } else {
      shows.push_back(show(frame, 1, 0, word));
    }
  };
  // A second hold before any image lands on the blank show that the first one made, so 5 and 7
  // become one show of 12 ticks. A hold of 0 there makes none.
  auto hold = [&](std::uint16_t ticks, std::size_t word) {
    if (!shows.empty()) {
      shows.back().duration.ticks += ticks;
    } else if (ticks > 0) {
      shows.push_back(show(kBlankFrame, 0, ticks, word));
    }
  };
  bool inLoop = false;
  std::size_t bodyStart = 0;
  unsigned passesLeft = 0;
  std::size_t pos = 0;
  while (pos < words.size()) {
    const SequenceWord word = words[pos];
    // A loop start or a hold needs a word behind it. As the last word it fails this test and falls
    // through to the final branch, which skips it.
    const bool hasNext = pos + 1 < words.size();
    if (word >= 0) {
      // A frame beyond the limit shows nothing but is still stepped over.
      if (word < frameLimit) showFrame(word, pos);
      ++pos;
    } else if (word == -1 && !inLoop && hasNext) {
      inLoop = true;
      // The count is read unsigned, so -1 means 65535. Raising 0 to 1 plays such a loop once and
      // also keeps the decrement below from wrapping around.
      passesLeft = std::max(1u, unsigned{static_cast<std::uint16_t>(words[pos + 1])});
      pos += 2;
      bodyStart = pos;
    } else if (word == -2 && inLoop) {
      // Counted down before the test: with a count of 3 the first two ends jump back and the third
      // closes the loop, which makes three passes.
      if (--passesLeft > 0) {
        pos = bodyStart;
      } else {
        inLoop = false;
        ++pos;
      }
    } else if (word == -3 && hasNext) {
      // The number is taken as it stands, so a -4 here is a hold of 65532 ticks and not the end.
      hold(static_cast<std::uint16_t>(words[pos + 1]), pos);
      pos += 2;
    } else if (word == -4) {
      // Ends the play even inside a loop, whatever passes are left.
      break;
    } else {
      // Moves on by a single word. After a loop start inside a loop, its count is therefore read
      // next as an ordinary word.
      ++pos;
    }
  }
  return shows;
}

TEST(Timeline, RandomSequencesPlayAsWalkedWordByWord) {
  // Frame 3 lies beyond the three frames; counts and holds are small words
  // or, now and then, a command word read as a number (65535 and up).
  const SequenceWord pool[] = {0, 1, 2, 3, 0, 1, 2, -1, -1, -2, -2, -3, -3, -4, -5};
  std::mt19937 random(12);
  for (int round = 0; round < 3000; ++round) {
    std::vector<SequenceWord> words(random() % 15);
    // Entries that stand in the pool more than once come up more often, so loops and holds are
    // frequent enough to meet each other.
    for (SequenceWord& word : words) word = pool[random() % std::size(pool)];
    // Prints the words when a check fails, which is all that is needed to turn a failing round
    // into a row of the table.
    SCOPED_TRACE(::testing::PrintToString(words));
    const std::vector<Show> expected = walkedPlay(words, 3);
    ASSERT_EQ(play(words, 3), expected);
    Duration total;
    // The total is added up from the walked shows, so the summary is checked against a sum it had
    // no part in.
    for (const Show& s : expected) total += s.duration;
    const TimelineSummary summary = summarizeTimeline(words, 3);
    ASSERT_EQ(summary.shows, expected.size());
    ASSERT_EQ(summary.total, total);
  }
}

TEST(Timeline, RoundedTimeIsExactAtEverySpeed) {
  struct Row {
    Duration time;
    PlaySpeed speed;
    std::uint32_t units;
    std::uint64_t expected;
  };
  // A frame time lasts 1 / fps seconds, and a tick lasts the second speed value in thousandths of
  // a second. The sum is rounded once: two frames at 3 fps are 66.7 hundredths and give 67, where
  // rounding each frame would give 66. In the last row ticks x 1000 x 1000 is about 2.1e19, more
  // than 64 bits hold, though the result itself fits.
  const Row rows[] = {
      {{1, 0}, {10, 10}, 100, 10},          // 100 ms
      {{1, 0}, {3, 10}, 100, 33},           // 33.3 cs
      {{2, 0}, {3, 10}, 100, 67},           // 66.7 cs
      {{0, 50}, {10, 10}, 100, 50},
      {{0, 1}, {10, 5}, 100, 1},            // half a hundredth rounds up
      {{0, 1}, {10, 3}, 100, 0},
      {{1, 1}, {3, 10}, 1000, 343},         // 333.3 + 10 ms
      {{655153395, 0}, {10, 10}, 100, 6551533950},
      {{0, 21465591452550}, {1000, 1000}, 1000, 21465591452550000},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(roundedTime(row.time, row.speed, row.units), row.expected)
        << row.time.frameTimes << " frames " << row.time.ticks << " ticks at " << row.speed.fps << " fps";
  }
  // The default speed gives 80 frames at 10 per second and 50 ticks of a hundredth: 8 + 0.5
  // seconds.
  EXPECT_DOUBLE_EQ(seconds({80, 50}, {}), 8.5);
}

TEST(Timeline, ImagesStandLeftToRightThenTopToBottom) {
  struct Row {
    ImageFormat format;
    int image;
    ImageRect rect;
  };
  // Images are numbered from 0 along the rows. A Small screen has four columns, so image 5 is
  // column 1 of row 1, at 80, 50.
  const Row rows[] = {
      {Large, 0, {0, 0, 320, 200}},    {Medium, 1, {160, 0, 160, 100}},
      {Medium, 2, {0, 100, 160, 100}}, {Small, 5, {80, 50, 80, 50}},
      {Small, 15, {240, 150, 80, 50}},
  };
  for (const Row& row : rows) {
    const ImageRect rect = imageRect(row.format, row.image);
    EXPECT_EQ((std::vector<int>{rect.x, rect.y, rect.width, rect.height}),
              (std::vector<int>{row.rect.x, row.rect.y, row.rect.width, row.rect.height}))
        << "format " << int{row.format} << " image " << row.image;
  }

  std::vector<std::uint8_t> screen(64000);
  for (int y = 0; y < 200; ++y) {
    // Paints each pixel with the number of the Small image it belongs to: x = 160, y = 50 gives 2
    // + 4 = 6.
    for (int x = 0; x < 320; ++x) screen[y * 320 + x] = static_cast<std::uint8_t>(x / 80 + 4 * (y / 50));
  }
  std::vector<std::uint8_t> image(80 * 50);
  // The target must hold 80 x 50 bytes, the size of one Small image.
  copyImage(screen, Small, 6, image);
  // A wrong offset or row length would bring in pixels of a neighbour, which carry another number.
  EXPECT_EQ(image, std::vector<std::uint8_t>(80 * 50, 6));
}

}  // namespace
}  // namespace kinetor::kx
