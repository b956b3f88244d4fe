// The player's one status line: frame, image, time, speed, loop and what is
// out of the ordinary (paused, the end, frames dropped, a warning). Pure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kinetor::play {

struct StatusFields {
  std::string_view name;        // the file, as named
  int fileNumber = 1;           // 1-based, of fileCount
  int fileCount = 1;
  std::uint64_t frame = 0;      // 1-based show number; 0 when there is none
  std::uint64_t frames = 0;
  int image = -1;               // frame index, -1 for the blank screen before any image
  std::chrono::microseconds time{0};
  std::chrono::microseconds total{0};
  int speedExponent = 0;        // speed 2^exponent
  bool loop = false;
  bool paused = false;
  bool ended = false;
  std::uint64_t dropped = 0;
  std::string_view warning;     // shown first while set
};

// "1:05.3": minutes, seconds and tenths, hours in front when there are any.
std::string formatPlayTime(std::chrono::microseconds time);
// "x1", "x4", "x1/2".
std::string formatSpeed(int exponent);

// The line, exactly `columns` cells wide (ASCII only, so a cell is a byte):
// the most important fields first, the rest cut at the right.
std::string statusText(const StatusFields& fields, int columns);

}  // namespace kinetor::play
