// `kinetor export --gif` and `kinetor export --frames`: a KX file played
// through its timeline into DIR/BASE.gif, or into BASE-0001.png, ... with a
// concat list for ffmpeg, BASE-frames.txt.
#pragma once

#include <cstdio>
#include <filesystem>

#include "cli/play_options.h"

namespace kinetor::cli {

struct PlayExportOptions {
  std::filesystem::path input;
  std::filesystem::path directory;
  PlayOptions play;
};

// 0 when written; 1 after a one-line error on `err`, with nothing put in
// place. A null `out` (--quiet) says nothing of what was written. Warnings (skipped words, frames too short for browsers) go to `err`
// and leave the status 0.
int exportGif(const PlayExportOptions& options, std::FILE* out, std::FILE* err);
int exportFrames(const PlayExportOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kinetor::cli
