// `kinetor import -o ANIM.KXS`'s whole job: the images read, the animation
// planned, and its script and screen files put in place together, or none of
// them. A screen file's name already taken is replaced only when the script
// being replaced names it; screens such a script named beyond the new last
// one go with the same commit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/progress.h"
#include "media/animation_import.h"
#include "media/diagnostic.h"
#include "media/image_sources.h"

namespace kinetor::media {

struct AnimationImportOptions {
  std::filesystem::path script;  // -o, a .KXS name
  SourceOptions sources;
  kx::PlaySpeed speed;
  Dither dither = Dither::None;
  std::optional<std::string> title;
  int jobs = 0;  // threads; 0: one for each processor the process may use
  // Made for each long step: (unit, total) to a Progress.
  ProgressFactory progress;
};

struct AnimationImportResult {
  Diagnostics diagnostics;
  bool written = false;
  std::size_t images = 0;
  std::size_t distinct = 0;
  std::vector<std::string> screens;  // the screen files' host names, in order
  std::vector<std::string> dropped;  // an earlier import's screens now gone
  std::optional<kx::ImageFormat> format;
  int colours = 0;
  bool quantised = false;
  int sourceColours = 0;
};

AnimationImportResult importAnimation(const AnimationImportOptions& options);

}  // namespace kinetor::media
