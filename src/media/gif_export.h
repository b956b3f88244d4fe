// A KX file played through its timeline into DIR/BASE.gif: a frame for each
// image in turn, storing only what changed.
#pragma once

#include <cstdint>
#include <string>

#include "media/diagnostic.h"
#include "media/play_export.h"

namespace kinetor::media {

struct GifExportResult {
  Diagnostics diagnostics;  // in the order met: skipped words, short frames, the failure
  bool written = false;     // the GIF is in place; when not, nothing was
  std::string outputName;   // BASE.gif
  std::uint64_t frames = 0;
  double seconds = 0;       // the play's length at the speed asked for
};

GifExportResult exportGif(const PlayExportOptions& options);

}  // namespace kinetor::media
