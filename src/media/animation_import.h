// A whole animation from a list of images: the screen files, each with its
// own 8.3 name, and the script that names them and shows the images in
// order with their times. Pure: images in, the files' bytes and the
// diagnostics out; the command writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/kx_format.h"
#include "kx/timeline.h"
#include "media/dither.h"
#include "media/rgba_image.h"
#include "media/shared_palette.h"
#include "core/progress.h"

namespace kinetor::media {

// An image's time when nothing gives one: one frame time, whatever --fps.
inline constexpr int kOneFrameTime = -1;

// One image of the animation, of the format's image size. Images shown
// more than once may share one picture.
struct AnimationImage {
  std::string name;  // for messages: "walk.gif frame 3"
  std::shared_ptr<const RgbaImage> image;
  // An indexed source's own indices and palette (8-bit RGB), else null.
  std::shared_ptr<const std::vector<std::uint8_t>> indices;
  std::shared_ptr<const std::vector<std::uint8_t>> palette;
  int durationMs = kOneFrameTime;
};

struct AnimationSettings {
  kx::ImageFormat format = kx::Medium;
  kx::PlaySpeed speed;
  Dither dither = Dither::None;
  std::string scriptStem;  // the script's name less its extension and folder
  std::optional<std::string> title;
  std::string origin;      // the comment's "from ..." text
  int threads = 1;         // that map the images; the files are the same for any number
};

struct OutputFile {
  std::string name;  // no folder
  std::vector<std::uint8_t> bytes;
};

struct AnimationPlan {
  std::vector<OutputFile> screens;
  std::vector<std::uint8_t> script;
  std::size_t images = 0;    // shown, in order
  std::size_t distinct = 0;  // stored
  int colours = 0;           // palette entries defined
  bool quantised = false;    // the colours were reduced
  int sourceColours = 0;     // the images' 6-bit colours
  std::string error;         // one line; then nothing is to be written
  std::vector<std::string> warnings;
};

// The stem's first six characters, upper-cased, any that DOS names do not
// allow as '_', as an exported script names its screens; the screens are
// that and 01, 02, ...
std::string screenNameStem(std::string_view scriptStem);
std::string screenFileName(std::string_view nameStem, int number);  // "WALKIN01.SCI"

// The screen files a script's image list names, upper-cased, with ".SCI".
std::vector<std::string> screenFilesNamed(std::string_view scriptText);

// The most distinct images a format holds, and the refusal of `count`
// (or, with `atLeast`, more than `count - 1`) with the ways out.
int distinctImagesHeld(kx::ImageFormat format);
std::string capacityError(std::size_t count, bool atLeast, kx::ImageFormat format);

// `progress` is made for the images put onto a palette made for them.
AnimationPlan planAnimation(const std::vector<AnimationImage>& images, const AnimationSettings& settings,
                            const MappingProgress& progress = {});

}  // namespace kinetor::media
