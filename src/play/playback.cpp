/*
 * Follows a play sequence along a clock that the caller passes in. The time within the animation
 * is an anchor plus the clock time since then, scaled by the speed; while paused, ended or frozen,
 * the anchor alone counts. advance() walks show by show to the one whose end still lies ahead and
 * remembers those it leaves, so that step() can return to them. Skipped words met on the way queue
 * up for takeWarning().
 */
#include "play/playback.h"

#include <algorithm>

namespace kinetor::play {
namespace {

// Shows kept for stepping back; further back is walked again from the start.
constexpr std::size_t kHistoryLength = 1024;

Microseconds milliseconds(std::uint64_t value) {
  return Microseconds(static_cast<std::int64_t>(value) * 1000);
}

// Clock time to animation time at a speed of 2^exponent, and back (rounded
// up, so a deadline is never a hair early).
Microseconds scaled(Microseconds clock, int exponent) {
  const std::int64_t us = clock.count();
  // At exponent 2, 1000 us of clock become 4000 of animation; at -2 they become 250.
  return Microseconds(exponent >= 0 ? us << exponent : us >> -exponent);
}
Microseconds unscaled(Microseconds animation, int exponent) {
  const std::int64_t us = animation.count();
  if (exponent <= 0) return Microseconds(us << -exponent);
  // 1001 us at exponent 1 give (1001 + 1) >> 1 = 501. Rounded down, 500 us of clock would reach
  // only 1000 and wake the caller before the show has ended.
  return Microseconds((us + (std::int64_t{1} << exponent) - 1) >> exponent);
}

}  // namespace

// Members are initialised in the order of their declaration: summary_ must come before totalTime_,
// and words_ and frameLimit_ before current_, because first() reads them. The words are only
// viewed, so they must outlive the playback.
Playback::Playback(std::span<const kx::SequenceWord> words, int frameLimit, kx::PlaySpeed speed,
                   bool loop, Microseconds now)
    : words_(words),
      frameLimit_(frameLimit),
      speed_(speed),
      summary_(kx::summarizeTimeline(words, frameLimit)),
      totalTime_(milliseconds(kx::roundedTime(summary_.total, speed, 1000))),
      current_(first()),
      loop_(loop) {
  collectWarnings(current_);
  anchor(Microseconds(0), now);
  ended_ = !hasShow();
}

// With no show in the sequence the untouched position is returned, and its number 0 is what
// hasShow() tests.
Playback::Position Playback::first() const {
  Position position{kx::TimelineCursor(words_, frameLimit_), kx::Show{}, kx::Duration{}, 0};
  Position started = position;
  return forward(started) ? started : position;
}

// The start grows by the length of the show being left, so the very first show adds nothing. On
// false the show, start and number stay as they were.
bool Playback::forward(Position& position) {
  const std::optional<kx::Show> next = position.cursor.next();
  if (!next) return false;
  if (position.number > 0) position.start += position.show.duration;
  position.show = *next;
  ++position.number;
  return true;
}

// Rounds the running sum and not each length, so rounding errors do not pile up and one show's end
// is the next one's start.
Microseconds Playback::startOf(const Position& position) const {
  return milliseconds(kx::roundedTime(position.start, speed_, 1000));
}

Microseconds Playback::endOf(const Position& position) const {
  kx::Duration end = position.start;
  end += position.show.duration;
  return milliseconds(kx::roundedTime(end, speed_, 1000));
}

Microseconds Playback::clockTime(Microseconds now) const {
  if (paused_ || ended_ || frozen_) return anchorTime_;
  return anchorTime_ + scaled(now - anchorClock_, speedExponent_);
}

void Playback::anchor(Microseconds position, Microseconds now) {
  anchorTime_ = position;
  anchorClock_ = now;
}

void Playback::collectWarnings(Position& position) {
  while (const std::optional<kx::SkippedWord> kind = position.cursor.takeWarning()) {
    // One bit for each kind. restart() leaves the bits alone, so a kind is not reported again on a
    // later pass.
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(*kind));
    if ((warningsMet_ & bit) != 0) continue;
    warningsMet_ |= bit;
    warnings_.push_back(*kind);
  }
}

std::optional<kx::SkippedWord> Playback::takeWarning() {
  if (warnings_.empty()) return std::nullopt;
  const kx::SkippedWord kind = warnings_.front();
  warnings_.pop_front();
  return kind;
}

void Playback::remember() {
  history_.push_back(current_);
  if (history_.size() > kHistoryLength) history_.pop_front();
}

void Playback::advance(Microseconds now) {
  if (!hasShow() || ended_ || paused_ || frozen_) return;
  Microseconds time = clockTime(now);
  bool onView = true;  // the show at the start has been drawn
  while (time >= endOf(current_)) {
    // Only shows passed within this call count as dropped. With shows of 100 ms, the first on view
    // and the time at 350, shows 2 and 3 are dropped and 4 comes on view. A show of no length is
    // not counted.
    if (!onView && endOf(current_) > startOf(current_)) ++dropped_;
    onView = false;
    Position next = current_;
    if (!forward(next)) {
      // An animation of no length ends even when looping: it would divide by zero below.
      if (!loop_ || totalTime_.count() == 0) {
        ended_ = true;
        anchorTime_ = totalTime_;
        return;
      }
      // Whole passes that went by while nobody looked are skipped at once.
      const std::int64_t passes = time / totalTime_;
      // With a total of 1000 ms and a time of 2300, two passes are taken off and 300 is left. The
      // anchor moves back by the same 2000, so that clockTime() agrees with it from then on.
      time -= passes * totalTime_;
      anchorTime_ -= passes * totalTime_;
      next = first();
    }
    remember();
    current_ = std::move(next);
    collectWarnings(current_);
  }
}

void Playback::togglePause(Microseconds now) {
  if (ended_ || !hasShow()) return;
  if (paused_) {
    // The anchor time has held the position, so only the clock is set anew.
    paused_ = false;
    anchorClock_ = now;
    return;
  }
  // Catches up first, so that the pause holds the show due now; this may also reach the end.
  advance(now);
  if (ended_) return;
  const Microseconds time = clockTime(now);
  paused_ = true;
  // The time held stays 1 us short of the end, because advance() counts the end itself as the next
  // show. The max keeps the bounds in order for a show of no length.
  anchorTime_ = std::clamp(time, startOf(current_), std::max(startOf(current_), endOf(current_) - Microseconds(1)));
}

void Playback::step(int direction) {
  if (!(paused_ || ended_) || !hasShow()) return;
  if (direction > 0) {
    Position next = current_;
    if (!forward(next)) {
      if (!loop_) return;
      next = first();
    }
    remember();
    current_ = std::move(next);
    collectWarnings(current_);
  } else if (!history_.empty()) {
    current_ = std::move(history_.back());
    history_.pop_back();
  } else if (current_.number > 1) {
    // Walked again from the start, keeping the last shows for further steps.
    const std::uint64_t target = current_.number - 1;
    // History is empty here. From show 3000 the walk stops at 2999 and keeps 1975 to 2998.
    Position position = first();
    while (position.number < target) {
      history_.push_back(position);
      if (history_.size() > kHistoryLength) history_.pop_front();
      if (!forward(position)) break;
    }
    current_ = std::move(position);
  } else {
    return;
  }
  // A step from the end leaves playback paused, ready to go on from the start of that show.
  ended_ = false;
  paused_ = true;
  anchorTime_ = startOf(current_);
}

void Playback::changeSpeed(int direction, Microseconds now) {
  // Read at the old speed, before the exponent changes: otherwise 2 s already played would jump to
  // 4 s on doubling.
  const Microseconds time = clockTime(now);
  speedExponent_ = std::clamp(speedExponent_ + direction, kMinSpeedExponent, kMaxSpeedExponent);
  anchor(time, now);
}

void Playback::toggleLoop(Microseconds now) {
  loop_ = !loop_;
  if (loop_ && ended_) restart(now);
}

void Playback::restart(Microseconds now) {
  history_.clear();
  current_ = first();
  collectWarnings(current_);
  ended_ = !hasShow();
  paused_ = false;
  dropped_ = 0;
  anchor(Microseconds(0), now);
}

void Playback::freeze(Microseconds now) {
  if (frozen_) return;
  anchorTime_ = clockTime(now);
  frozen_ = true;
}

void Playback::thaw(Microseconds now) {
  if (!frozen_) return;
  frozen_ = false;
  anchorClock_ = now;
}

std::optional<Microseconds> Playback::deadline() const {
  if (paused_ || ended_ || frozen_ || !hasShow()) return std::nullopt;
  // A show ending at 500 ms, with the anchor at 100 and exponent 1, ends 200 ms of clock after the
  // anchor.
  return anchorClock_ + unscaled(endOf(current_) - anchorTime_, speedExponent_);
}

Microseconds Playback::time(Microseconds now) const {
  if (!hasShow()) return Microseconds(0);
  if (ended_) return totalTime_;
  // The clock may have passed the end before advance() is called; the cap keeps the time in step
  // with the show on view.
  return std::min(clockTime(now), endOf(current_));
}

}  // namespace kinetor::play
