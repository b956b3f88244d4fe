// How a KX file is played into pictures: the speed of its timeline, the
// size of a pixel, whether the play loops, and the longest play taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "kx/timeline.h"

namespace kinetor::media {

struct PlayOptions {
  kx::PlaySpeed speed;
  bool speedGiven = false;  // a speed was asked for, not the default taken
  int scale = 1;
  bool loop = false;
  std::uint64_t maxFrames = 100000;
};

struct PlayExportOptions {
  std::filesystem::path input;
  std::filesystem::path directory;
  PlayOptions play;
  // The GIF's file name in `directory` (export -o FILE.gif); empty: the
  // input's stem and ".gif".
  std::string outputName = {};
};

}  // namespace kinetor::media
