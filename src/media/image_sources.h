// The images an import takes, read from its files: PNG images, the composed
// frames of animated GIFs, or the cells of sprite sheets; a range of them;
// each of the format's image size, or fitted to it when asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/progress.h"
#include "kx/kx_format.h"
#include "media/animation_import.h"
#include "media/diagnostic.h"
#include "media/sprite_sheet.h"

namespace kinetor::media {

// A sheet or GIF canvas larger than this either way is refused unread.
inline constexpr int kLargestSourceSide = 4096;

struct SourceOptions {
  std::vector<std::string> files;
  std::optional<GridSize> sheet;              // --sheet COLSxROWS
  std::optional<GridSize> cell;               // --cell WxH
  std::optional<std::string> sheetData;       // --sheet-data FILE.json
  std::optional<FrameRange> frames;           // --frames A-B
  std::optional<int> delayMs;                 // --delay: each PNG image's time
  std::optional<kx::ImageFormat> format;      // --format
  bool resize = false;                        // --resize
};

struct SourceImages {
  std::vector<AnimationImage> images;
  std::optional<kx::ImageFormat> format;  // set when the images are read
  std::string origin;                     // "walk.gif (loops forever)", for the script's comment
};

// `progress` counts the files read, of options.files.size(). PNG files are
// read and decoded on `threads` threads; the images are the same for any
// number.
SourceImages readSourceImages(const SourceOptions& options, Diagnostics& diagnostics, Progress& progress,
                              int threads = 1);

}  // namespace kinetor::media
