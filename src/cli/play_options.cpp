/*
 * Checks the numeric play options against one table of names and bounds, then stores them in the
 * play options, and words a speed for display. Table rows and the chain of name tests in
 * readPlayOptions belong together: a name without a test of its own ends up in maxFrames.
 */
#include "cli/play_options.h"

#include <charconv>
#include <cstdio>

#include "cmdline/printable.h"

namespace kinetor::cli {
namespace {

struct ValueOption {
  std::string_view name;  // as in the command's table
  std::uint64_t lowest;
  std::uint64_t highest;
};

// A frame of 1 ms and a tick of a second are far past any real use; the
// bounds keep every duration sum inside 64 bits.
constexpr ValueOption kValueOptions[] = {
    {"fps", 1, 1000},
    {"tick", 1, 1000},
    {"scale", 1, 8},
    {"max-frames", 1, 0xFFFFFFFFu},
    {"jobs", 1, media::kMostJobs},
};

}  // namespace

std::string readPlayOptions(const cmdline::Arguments& arguments, media::PlayOptions& options) {
  for (const ValueOption& option : kValueOptions) {
    // An option that was not given leaves its field as the caller set it, so defaults survive.
    const std::optional<std::string> value = arguments.value(option.name);
    if (!value) continue;
    std::uint64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, number);
    // The number must fill the whole value: "12x" stops before the end, "-1" does not parse as
    // unsigned, and a number too large for 64 bits sets the error. The bounds checked here also
    // make the narrowing casts below lossless.
    if (value->empty() || error != std::errc() || stop != end || number < option.lowest || number > option.highest) {
      return "--" + std::string(option.name) + " wants a whole number from " + std::to_string(option.lowest) +
             " to " + std::to_string(option.highest) + ", not '" + cmdline::printableName(*value) + "'";
    }
    if (option.name == "fps") {
      options.speed.fps = static_cast<std::uint32_t>(number);
      options.speedGiven = true;
    } else if (option.name == "tick") {
      options.speed.tickMs = static_cast<std::uint32_t>(number);
      options.speedGiven = true;
    } else if (option.name == "scale") {
      options.scale = static_cast<int>(number);
    } else if (option.name == "jobs") {
      options.jobs = static_cast<int>(number);
    } else {
      options.maxFrames = number;
    }
  }
  options.loop = arguments.given("loop");
  return {};
}

std::string describeSpeed(const kx::PlaySpeed& speed) {
  char text[80];
  const double frameMs = 1000.0 / speed.fps;
  // Whole milliseconds are printed without decimals: 8 frames a second give "125 ms", while 30
  // give "33.33 ms". fps must not be 0, as it divides here.
  if (1000 % speed.fps == 0) {
    std::snprintf(text, sizeof text, "%u ms a frame, %u ms a tick", 1000 / speed.fps, speed.tickMs);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms a frame, %u ms a tick", frameMs, speed.tickMs);
  }
  return text;
}

}  // namespace kinetor::cli
