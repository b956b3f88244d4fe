/*
 * Copies the playing options from the parsed command line into the play options and stops at the
 * first mistake: with both --fps and --jobs wrong, only --fps is reported.
 */
#include "cmdline/play_arguments.h"

#include <optional>

namespace kinetor::cmdline {

std::string readPlayOptions(const CommandDescription& command, const Arguments& arguments, media::PlayOptions& options) {
  std::string error;
  if (const auto fps = readNumberOption(command, arguments, "fps", error)) {
    options.speed.fps = static_cast<std::uint32_t>(*fps);
    options.speedGiven = true;
  }
  // Options read before a fault stay filled in, so the result must be checked before they are
  // used.
  if (!error.empty()) return error;
  if (const auto tick = readNumberOption(command, arguments, "tick", error)) {
    options.speed.tickMs = static_cast<std::uint32_t>(*tick);
    options.speedGiven = true;
  }
  if (!error.empty()) return error;
  if (const auto scale = readNumberOption(command, arguments, "scale", error)) options.scale = static_cast<int>(*scale);
  if (!error.empty()) return error;
  if (const auto frames = readNumberOption(command, arguments, "max-frames", error)) options.maxFrames = *frames;
  if (!error.empty()) return error;
  if (const auto jobs = readNumberOption(command, arguments, "jobs", error)) options.jobs = static_cast<int>(*jobs);
  if (!error.empty()) return error;
  // Unlike the numbers, this is set even when not given: a true from the caller becomes false.
  options.loop = arguments.given("loop");
  return {};
}

}  // namespace kinetor::cmdline
