// How a KX file is played into pictures: the speed of its timeline, the
// size of a pixel, whether the play loops, and the longest play taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/progress.h"

#include "kx/timeline.h"

namespace kinetor::media {

inline constexpr int kMostJobs = 256;  // threads that encode at most
inline constexpr int kLargestScale = 8;  // a 320x200 image as 2560x1600
inline constexpr std::uint64_t kMostFramesAllowed = 0xFFFFFFFF;

struct PlayOptions {
  kx::PlaySpeed speed;
  bool speedGiven = false;  // a speed was asked for, not the default taken
  int scale = 1;
  bool loop = false;
  std::uint64_t maxFrames = 100000;
  int jobs = 0;  // threads that encode the frames; 0: one for each processor the process may use
};

// The threads that do a command's work: `jobs`, else one for each processor
// the process may use, up to kMostJobs.
int workThreads(int jobs);
inline int encodingThreads(const PlayOptions& options) { return workThreads(options.jobs); }

struct PlayExportOptions {
  std::filesystem::path input;
  std::filesystem::path directory;
  PlayOptions play;
  // The GIF's file name in `directory` (export -o FILE.gif); empty: the
  // input's stem and ".gif".
  std::string outputName = {};
  // Made once the number of frames is known, told of each show of the
  // timeline as it is taken, and gone before the export returns, a signal
  // that stopped it ends the program, or anything is said; none when empty.
  ProgressFactory progress;
};

// The progress `options` asks for, or one that shows nothing.
std::unique_ptr<Progress> playProgress(const PlayExportOptions& options, std::uint64_t total);

}  // namespace kinetor::media
