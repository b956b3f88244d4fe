// Where the animation stands at a moment of the monotonic clock: the show on
// view, the time within the animation, pause, speed and loop. Pure: the
// caller passes the clock, so every case is a table test.
//
// Time within the animation runs at the speed (a power of 2) from the moment
// of the last change. A show whose time has passed before anyone looked is
// dropped, never shown late, so the animation keeps its real duration.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "kx/timeline.h"

namespace kinetor::play {

using Microseconds = std::chrono::microseconds;

inline constexpr int kMinSpeedExponent = -6;  // 1/64 of the speed
inline constexpr int kMaxSpeedExponent = 6;   // 64 times

class Playback {
 public:
  // Starts at the first show, at `now`.
  Playback(std::span<const kx::SequenceWord> words, int frameLimit, kx::PlaySpeed speed,
           bool loop, Microseconds now);

  // Moves on to the show on view at `now`.
  void advance(Microseconds now);

  void togglePause(Microseconds now);
  // While paused (or at the end): the next or the previous show.
  void step(int direction);
  // Doubles (+1) or halves (-1) the speed.
  void changeSpeed(int direction, Microseconds now);
  void toggleLoop(Microseconds now);
  void restart(Microseconds now);
  // A stopped program (Ctrl-Z) goes on where it stopped, not where the clock is.
  void freeze(Microseconds now);
  void thaw(Microseconds now);

  // When the show on view ends on the clock; none while time stands still.
  std::optional<Microseconds> deadline() const;

  bool hasShow() const { return current_.number > 0; }
  int frame() const { return current_.show.frame; }  // kx::kBlankFrame before any image
  std::uint64_t number() const { return current_.number; }  // 1-based; 0 with nothing to show
  std::uint64_t shows() const { return summary_.shows; }
  Microseconds time(Microseconds now) const;  // within the animation
  Microseconds total() const { return totalTime_; }
  bool ended() const { return ended_; }
  bool paused() const { return paused_; }
  bool loop() const { return loop_; }
  int speedExponent() const { return speedExponent_; }
  std::uint64_t dropped() const { return dropped_; }
  const kx::TimelineSummary& summary() const { return summary_; }
  // Each kind of skipped word once, when play first meets it.
  std::optional<kx::SkippedWord> takeWarning();

 private:
  struct Position {
    kx::TimelineCursor cursor;  // behind `show`
    kx::Show show;
    kx::Duration start;         // of `show`
    std::uint64_t number = 0;
  };

  Position first() const;
  static bool forward(Position& position);
  Microseconds startOf(const Position& position) const;
  Microseconds endOf(const Position& position) const;
  Microseconds clockTime(Microseconds now) const;
  void anchor(Microseconds position, Microseconds now);
  void collectWarnings(Position& position);
  void remember();

  std::span<const kx::SequenceWord> words_;
  int frameLimit_;
  kx::PlaySpeed speed_;
  kx::TimelineSummary summary_;
  Microseconds totalTime_;
  Position current_;
  std::deque<Position> history_;  // the shows before, for stepping back
  bool loop_;
  bool paused_ = false;
  bool ended_ = false;
  bool frozen_ = false;
  int speedExponent_ = 0;
  std::uint64_t dropped_ = 0;
  // Time within the animation at the anchor, and the clock then; while time
  // stands still only `anchorTime_` counts.
  Microseconds anchorTime_{0};
  Microseconds anchorClock_{0};
  std::uint8_t warningsMet_ = 0;
  std::deque<kx::SkippedWord> warnings_;
};

}  // namespace kinetor::play
