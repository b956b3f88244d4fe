/*
 * Checks the timing of a play: which show is due at a given clock time, when the next one starts,
 * and how pause, steps, speed, loop, restart and freezing change that. The clock is handed in with
 * each call, so hours pass without waiting and each boundary can be hit exactly. A test moves the
 * play with advance and then reads its number, frame, time and deadline. Shows are numbered from 1
 * and frames from 0.
 */
#include "play/playback.h"

#include <gtest/gtest.h>

#include <vector>

namespace kinetor::play {
namespace {

using std::chrono::milliseconds;

// WALK: [ 1 2 3 4 5 6 7 8 ]10 D50 E: 80 shows of 100 ms, the last held
// 500 ms longer, 8.5 s in all.
const std::vector<kx::SequenceWord> kWalk = {-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4};
// The sequence names images 0 to 7, so with 8 of them no word of it is skipped.
constexpr int kWalkFrames = 8;

Microseconds at(long ms) { return milliseconds(ms); }

// At the default speed a frame lasts 100 ms and a tick 10 ms, so D50 is 500 ms. The play starts at
// clock 0.
Playback walk(bool loop = false) { return Playback(kWalk, kWalkFrames, kx::PlaySpeed{}, loop, at(0)); }

struct Expected {
  long clockMs;
  std::uint64_t number;
  int frame;
  long timeMs;
  bool ended;
};

TEST(Playback, FollowsTheClockThroughWalk) {
  // A show begins exactly at its time: 99 ms is still show 1 and 100 ms is show 2. At 800 ms the
  // loop comes round, so show 9 has frame 0 again. Past the end the time stays at 8500 ms and the
  // last show remains.
  const Expected rows[] = {
      {0, 1, 0, 0, false},       {99, 1, 0, 99, false},      {100, 2, 1, 100, false},
      {799, 8, 7, 799, false},   {800, 9, 0, 800, false},    {7950, 80, 7, 7950, false},
      {8499, 80, 7, 8499, false}, {8500, 80, 7, 8500, true}, {20000, 80, 7, 8500, true},
  };
  Playback playback = walk();
  EXPECT_EQ(playback.shows(), 80u);
  EXPECT_EQ(playback.total(), at(8500));
  for (const Expected& row : rows) {
    SCOPED_TRACE(row.clockMs);
    playback.advance(at(row.clockMs));
    EXPECT_EQ(playback.number(), row.number);
    EXPECT_EQ(playback.frame(), row.frame);
    EXPECT_EQ(playback.time(at(row.clockMs)), at(row.timeMs));
    EXPECT_EQ(playback.ended(), row.ended);
  }
}

TEST(Playback, ShowsWhoseTimePassedUnseenAreDroppedNotDelayed) {
  Playback playback = walk();
  playback.advance(at(50));
  // 450 ms lies in show 5, which runs from 400 to 500 ms. The jump from show 1 passes over three,
  // and the later move to show 6 adds none.
  playback.advance(at(450));  // shows 2, 3 and 4 went by unseen
  EXPECT_EQ(playback.number(), 5u);
  EXPECT_EQ(playback.dropped(), 3u);
  EXPECT_EQ(playback.deadline(), at(500));
  playback.advance(at(500));
  EXPECT_EQ(playback.dropped(), 3u);
}

TEST(Playback, DeadlineIsTheEndOfTheShowAtTheSpeed) {
  Playback playback = walk();
  EXPECT_EQ(playback.deadline(), at(100));
  // Each step up doubles the speed, so the 100 ms of show 1 now take 50 ms of the clock.
  playback.changeSpeed(+1, at(0));
  EXPECT_EQ(playback.deadline(), at(50));
  playback.advance(at(50));
  EXPECT_EQ(playback.number(), 2u);
  playback.changeSpeed(-1, at(50));
  playback.changeSpeed(-1, at(50));  // x1/2 from 100 ms into the play
  // At clock 50 the play is 100 ms in and show 2 has just begun. At half speed its 100 ms take 200
  // ms of the clock, hence 50 + 200 = 250.
  EXPECT_EQ(playback.deadline(), at(250));
  playback.advance(at(249));
  EXPECT_EQ(playback.number(), 2u);
  playback.advance(at(250));
  EXPECT_EQ(playback.number(), 3u);
}

TEST(Playback, SpeedStaysWithinItsLimits) {
  Playback playback = walk();
  for (int i = 0; i < 20; ++i) playback.changeSpeed(+1, at(0));
  EXPECT_EQ(playback.speedExponent(), kMaxSpeedExponent);
  for (int i = 0; i < 40; ++i) playback.changeSpeed(-1, at(0));
  EXPECT_EQ(playback.speedExponent(), kMinSpeedExponent);
}

TEST(Playback, PauseHoldsTimeAndStepsMoveAShowAtATime) {
  Playback playback = walk();
  playback.advance(at(150));
  playback.togglePause(at(150));
  EXPECT_TRUE(playback.paused());
  // While paused nothing is due, so there is no time to wake up for.
  EXPECT_EQ(playback.deadline(), std::nullopt);
  playback.advance(at(60000));
  EXPECT_EQ(playback.number(), 2u);
  EXPECT_EQ(playback.time(at(60000)), at(150));

  playback.step(+1);
  EXPECT_EQ(playback.number(), 3u);
  // A step lands on the start of a show: 200 ms for show 3, not 150 + 100.
  EXPECT_EQ(playback.time(at(60000)), at(200));
  playback.step(-1);
  playback.step(-1);
  EXPECT_EQ(playback.number(), 1u);
  playback.step(-1);  // nothing before the first
  EXPECT_EQ(playback.number(), 1u);

  // Playing again goes on from the show stepped to.
  playback.togglePause(at(60000));
  // Show 1 gets its full 100 ms from the moment play goes on, so it lasts until 60100.
  playback.advance(at(60099));
  EXPECT_EQ(playback.number(), 1u);
  playback.advance(at(60100));
  EXPECT_EQ(playback.number(), 2u);
}

TEST(Playback, StepsDoNothingWhilePlaying) {
  Playback playback = walk();
  playback.step(+1);
  EXPECT_EQ(playback.number(), 1u);
}

TEST(Playback, StepsBackFarWalkTheTimelineAgain) {
  Playback playback = walk(true);
  // 35 passes take 297500 ms. The other 2500 ms are 25 whole shows, which leaves show 26 on
  // screen.
  playback.advance(at(300000));  // 35 passes and 2.5 s in: show 26
  playback.togglePause(at(300000));
  EXPECT_EQ(playback.number(), 26u);
  for (int i = 0; i < 25; ++i) playback.step(-1);
  EXPECT_EQ(playback.number(), 1u);
  EXPECT_EQ(playback.frame(), 0);
  // Each of the earlier passes is behind as well, up to the history's length.
  playback.step(-1);
  // One step back from show 1 of this pass leads to the last show of the pass before.
  EXPECT_EQ(playback.number(), 80u);
}

TEST(Playback, LoopStartsAgainAndSkipsWholePasses) {
  Playback playback = walk(true);
  playback.advance(at(8550));
  EXPECT_FALSE(playback.ended());
  EXPECT_EQ(playback.number(), 1u);
  EXPECT_EQ(playback.time(at(8550)), at(50));
  // The jump of about a thousand passes lands 150 ms into one, which is show 2.
  playback.advance(at(8500 * 1000 + 150));  // a thousand passes later
  EXPECT_EQ(playback.number(), 2u);
  EXPECT_EQ(playback.time(at(8500 * 1000 + 150)), at(150));
}

TEST(Playback, LoopTurnedOnAtTheEndRestarts) {
  Playback playback = walk();
  playback.advance(at(9000));
  ASSERT_TRUE(playback.ended());
  // The new pass counts from the moment the loop is turned on, not from the end at 8500, so show 2
  // is due at 9100.
  playback.toggleLoop(at(9000));
  EXPECT_FALSE(playback.ended());
  EXPECT_EQ(playback.number(), 1u);
  playback.advance(at(9100));
  EXPECT_EQ(playback.number(), 2u);
}

TEST(Playback, RestartGoesBackToTheFirstShowAndPlays) {
  Playback playback = walk();
  playback.advance(at(450));
  playback.togglePause(at(450));
  // Restart must clear the pause and the three shows dropped on the way to 450 ms, and count time
  // from 1000.
  playback.restart(at(1000));
  EXPECT_FALSE(playback.paused());
  EXPECT_EQ(playback.number(), 1u);
  EXPECT_EQ(playback.dropped(), 0u);
  playback.advance(at(1100));
  EXPECT_EQ(playback.number(), 2u);
}

TEST(Playback, TimeStoppedByCtrlZDoesNotCount) {
  Playback playback = walk();
  playback.advance(at(150));
  playback.freeze(at(150));
  // The clock between freeze and thaw is left out: 150 ms before it and 40 ms after it make 190,
  // still within show 2.
  playback.thaw(at(600000));
  playback.advance(at(600040));
  EXPECT_EQ(playback.number(), 2u);
  EXPECT_EQ(playback.time(at(600040)), at(190));
  EXPECT_EQ(playback.dropped(), 0u);
}

TEST(Playback, HoldBeforeAnyImageIsTheBlankScreen) {
  const std::vector<kx::SequenceWord> words = {-3, 20, 0, -4};  // D20 1 E
  Playback playback(words, 1, kx::PlaySpeed{}, false, at(0));
  // The hold comes first and lasts 20 ticks of 10 ms, with no image to hold yet. The one image
  // then adds 100 ms, which makes 300 in all.
  EXPECT_EQ(playback.frame(), kx::kBlankFrame);
  playback.advance(at(200));
  EXPECT_EQ(playback.frame(), 0);
  EXPECT_EQ(playback.total(), at(300));
}

TEST(Playback, SpeedOptionsChangeTheTimes) {
  // --fps 4 and --tick 20: frames of 250 ms, D50 a second.
  Playback playback(kWalk, kWalkFrames, kx::PlaySpeed{4, 20}, false, at(0));
  EXPECT_EQ(playback.total(), at(80 * 250 + 1000));
  playback.advance(at(249));
  EXPECT_EQ(playback.number(), 1u);
  playback.advance(at(250));
  EXPECT_EQ(playback.number(), 2u);
}

TEST(Playback, NothingToPlayHasEndedAtOnce) {
  // Two ways to have nothing to play: no words at all, and an end word before the first image.
  // Looping is on, as a pass without length could otherwise be repeated for ever.
  for (const std::vector<kx::SequenceWord>& words :
       {std::vector<kx::SequenceWord>{}, std::vector<kx::SequenceWord>{-4, 0, 1}}) {
    Playback playback(words, 2, kx::PlaySpeed{}, true, at(0));
    EXPECT_TRUE(playback.ended());
    EXPECT_FALSE(playback.hasShow());
    EXPECT_EQ(playback.number(), 0u);
    playback.advance(at(1000));  // a loop of nothing does not spin
    EXPECT_EQ(playback.deadline(), std::nullopt);
  }
}

TEST(Playback, EachKindOfSkippedWordIsReportedOnceWhenMet) {
  // 1 ]? 2 ]? 9(beyond) 1, looped: the stray loop end twice, a frame beyond.
  const std::vector<kx::SequenceWord> words = {0, -2, 1, -2, 8, 0};
  Playback playback(words, 2, kx::PlaySpeed{}, true, at(0));
  std::vector<kx::SkippedWord> met;
  // Two seconds cover several passes, and the stray loop end stands twice in each, yet each kind
  // may come out only once. Warnings are taken until none is left, as one advance can meet more
  // than one.
  for (long ms = 0; ms < 2000; ms += 50) {
    playback.advance(at(ms));
    while (auto kind = playback.takeWarning()) met.push_back(*kind);
  }
  EXPECT_EQ(met, (std::vector<kx::SkippedWord>{kx::SkippedWord::LoopEndWithoutLoop,
                                                kx::SkippedWord::FrameBeyondScreens}));
}

TEST(Playback, AHugeLoopIsPlayedWithoutBuildingIt) {
  // [ 1 2 ]65535: 131070 shows.
  const std::vector<kx::SequenceWord> words = {-1, -1, 0, 1, -2};
  // The count word -1 is read as an unsigned 16-bit number, 65535, and two images each time round
  // make 131070 shows.
  Playback playback(words, 2, kx::PlaySpeed{}, false, at(0));
  EXPECT_EQ(playback.shows(), 131070u);
  playback.advance(at(3600 * 1000));
  // An hour holds 36000 shows of 100 ms, so the next one is on screen. An even number of shows has
  // gone by, which makes it the first image again.
  EXPECT_EQ(playback.number(), 36001u);
  EXPECT_EQ(playback.frame(), 0);
}

}  // namespace
}  // namespace kinetor::play
