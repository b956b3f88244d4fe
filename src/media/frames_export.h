// A KX file played through its timeline into DIR/BASE-0001.png, ... (one
// PNG for each picture shown) with a concat list for ffmpeg,
// BASE-frames.txt, all moved into DIR together.
#pragma once

#include <string>
#include <vector>

#include "media/diagnostic.h"
#include "media/play_export.h"

namespace kinetor::media {

struct FramesExportResult {
  Diagnostics diagnostics;           // in the order met
  bool written = false;              // every frame and the list are in place; when not, nothing was
  std::string firstFrame;            // BASE-0001.png
  std::string lastFrame;             // the name of the last, which is the count
  std::string listName;              // BASE-frames.txt
  double seconds = 0;
  std::vector<std::string> removed;  // frames a longer play had left behind the last, now gone
};

FramesExportResult exportFrames(const PlayExportOptions& options);

}  // namespace kinetor::media
