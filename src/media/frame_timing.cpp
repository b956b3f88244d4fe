/*
 * Splits each image's time into one frame time and a number of whole hold ticks, then splits long
 * holds into numbers a sequence can carry.
 */
#include "media/frame_timing.h"

#include <algorithm>

#include "kx/sequence_grammar.h"

namespace kinetor::media {

TimingPlan planTiming(std::span<const int> durationsMs, const kx::PlaySpeed& speed) {
  // Exact arithmetic in units of 1/fps ms: a frame time is 1000 of them, a
  // tick tickMs * fps.
  const std::int64_t frame = 1000;
  const std::int64_t tick = static_cast<std::int64_t>(speed.tickMs) * speed.fps;
  TimingPlan plan;
  std::int64_t carried = 0;
  int shortest = 0;
  for (std::size_t i = 0; i < durationsMs.size(); ++i) {
    if (durationsMs[i] < 0) {
      plan.holdTicks.push_back(0);
      continue;
    }
    const std::int64_t wanted = static_cast<std::int64_t>(durationsMs[i]) * speed.fps;
    if (wanted < frame) {
      plan.tooShort.push_back(i);
      if (plan.tooShort.size() == 1 || durationsMs[i] < shortest) shortest = durationsMs[i];
      plan.holdTicks.push_back(0);
      // This image already overruns its time, so the earlier remainder is not passed on.
      carried = 0;
      continue;
    }
    const std::int64_t rest = wanted - frame + carried;
    // Rounds to the nearest tick and carries the difference. At 10 fps with 10 ms ticks, two
    // images of 125 ms get 3 ticks, then 2, together the 50 ms wanted.
    const std::int64_t ticks = std::max<std::int64_t>(0, (rest + tick / 2) / tick);
    carried = rest - ticks * tick;
    plan.holdTicks.push_back(static_cast<std::uint64_t>(ticks));
  }
  if (!plan.tooShort.empty()) {
    // Rounded up: 30 ms needs 34 fps, as 33 would still leave it short.
    plan.fpsToKeep = shortest <= 0 ? 1000 : static_cast<std::uint32_t>((1000 + shortest - 1) / shortest);
  }
  return plan;
}

std::vector<std::uint16_t> holdNumbers(std::uint64_t ticks) {
  std::vector<std::uint16_t> numbers;
  while (ticks > 0) {
    const std::uint64_t one = std::min<std::uint64_t>(ticks, kx::kMaxDelay);
    numbers.push_back(static_cast<std::uint16_t>(one));
    ticks -= one;
  }
  return numbers;
}

std::size_t wordsForImage(std::uint64_t holdTicks) {
  // One frame word and two words per hold, rounded up to agree with holdNumbers: 13001 ticks make
  // three holds, so 7 words.
  return 1 + 2 * static_cast<std::size_t>((holdTicks + kx::kMaxDelay - 1) / kx::kMaxDelay);
}

}  // namespace kinetor::media
