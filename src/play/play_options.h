// `kinetor play`'s command line: its options table (the one parser of every
// command reads it and prints its help), read into one record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdline/arguments.h"
#include "media/play_export.h"
#include "play/graphics.h"

namespace kinetor::play {

inline constexpr int kMaxScale = 16;

extern const cmdline::CommandDescription kPlayCommand;

// The play options every command shares (the speed, --scale, --loop), and
// the player's own.
struct PlayCommandOptions : media::PlayOptions {
  PlayCommandOptions() { scale = 0; }  // 0: fit the terminal
  bool exitAtEnd = false;
  GraphicsRequest graphics = GraphicsRequest::Auto;
  std::optional<std::uint64_t> frame; // --frame N: print the Nth frame shown
  bool help = false;
  std::vector<std::string> files;
};

// False with `error` saying what was wrong (a usage error).
bool parsePlayArguments(std::span<char* const> args, PlayCommandOptions& options, std::string& error);

}  // namespace kinetor::play
