// How long each imported image is shown, turned into the words of a play
// sequence: its frame word (one frame time) and holds of D ticks for the
// rest. The rounding to whole ticks is carried from one image to the next,
// so each image is within one tick of its time and the whole play keeps
// the source's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kx/timeline.h"

namespace kinetor::media {

struct TimingPlan {
  std::vector<std::uint64_t> holdTicks;  // per image, after its frame time
  std::vector<std::size_t> tooShort;     // images shown less than one frame time
  std::uint32_t fpsToKeep = 0;           // the slowest --fps that keeps them all (0: none is short)
};

// A negative time is one frame time exactly.
TimingPlan planTiming(std::span<const int> durationsMs, const kx::PlaySpeed& speed);

// The holds' D numbers: 6500 at most each, as many as it takes.
std::vector<std::uint16_t> holdNumbers(std::uint64_t ticks);

// The sequence words one image shown for so many hold ticks takes.
std::size_t wordsForImage(std::uint64_t holdTicks);

}  // namespace kinetor::media
