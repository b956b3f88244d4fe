// Arbitrary bytes as an animated GIF for `kinetor import -o ANIM.KXS`:
// decoded, composed frame by frame, fitted to a SMALL image and planned as
// an animation. Every frame is the canvas's size, every screen file whole,
// and colour values stay 6-bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "media/animation_import.h"
#include "media/gif_composition.h"
#include "media/image_fit.h"
#include "platform/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kinetor;
  // Small limits keep each run short; the code paths are those of any size.
  const platform::GifReadResult read = platform::readGif(std::span(data, size), 256, 32);
  if (read.gif.has_value() == !read.error.empty()) std::abort();
  if (!read.gif) return 0;
  std::vector<media::AnimationImage> images;
  media::composeGif(*read.gif, [&](const media::RgbaImage& canvas, int delayMs) {
    // A delay is 100 ms for 0 or 1 hundredth, else its hundredths.
    if (canvas.width != read.gif->width || canvas.height != read.gif->height || delayMs < 20 || delayMs % 10 != 0) {
      std::abort();
    }
    auto fitted = std::make_shared<const media::RgbaImage>(media::fitImage(canvas, 80, 50));
    if (fitted->rgba.size() != 80 * 50 * 4) std::abort();
    images.push_back({"frame", fitted, nullptr, nullptr, delayMs});
    return true;
  });
  media::AnimationSettings settings;
  settings.format = kx::Small;
  settings.scriptStem = "fuzz";
  const media::AnimationPlan plan = media::planAnimation(images, settings);
  for (const media::OutputFile& screen : plan.screens) {
    if (screen.bytes.size() != kx::kScreenFileMinimumSize) std::abort();
    for (std::size_t i = kx::kScreenFilePaletteOffset; i < kx::kScreenFilePixelOffset; ++i) {
      if (screen.bytes[i] > 63) std::abort();
    }
  }
  return 0;
}
