// Arbitrary bytes as a PNG for `kinetor import`: decoded from memory, then put
// into a screen in every format, on its own colours and onto a palette. A
// decoded image is never larger than a screen, and a screen made is 64000
// pixels of a 6-bit palette. The same bytes are read as a GIMP palette too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/screen_import.h"
#include "media/png_reading.h"
#include "platform/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kinetor;
  std::string error;
  const std::optional<media::Palette6> gimp =
      media::parseGimpPalette(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (gimp && gimp->defined > 256) std::abort();

  platform::PngReadResult read = media::readCheckedPng(std::span(data, size), kx::kScreenWidth, kx::kScreenHeight);
  if (!read.image) return 0;
  const platform::PngImage& image = *read.image;
  if (image.width > kx::kScreenWidth || image.height > kx::kScreenHeight) std::abort();
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  if (image.pixels.size() != pixels * (image.indexed ? 1 : 4)) std::abort();
  if (image.palette.size() > 3 * 256 || image.palette.size() % 3 != 0) std::abort();

  media::Palette6 grey;
  for (int i = 0; i < 64; ++i) {
    for (int c = 0; c < 3; ++c) grey.values[3 * i + c] = static_cast<std::uint8_t>(i);
  }
  grey.defined = 64;
  const std::vector<media::NamedImage> images = {{"fuzz.png", &image}, {"fuzz.png", &image}};
  for (kx::ImageFormat format : {kx::Large, kx::Medium, kx::Small}) {
    for (std::size_t count : {std::size_t{1}, std::size_t{2}}) {
      const std::vector<media::NamedImage> some(images.begin(), images.begin() + static_cast<std::ptrdiff_t>(count));
      for (const std::optional<media::Palette6>& palette : {std::optional<media::Palette6>(), std::optional(grey)}) {
        const media::ImportResult result = media::composeScreen(format, some, palette);
        if (result.screen.has_value() == !result.error.empty()) std::abort();
        if (!result.screen) continue;
        if (result.screen->pixels.size() != kx::kScreenSize) std::abort();
        for (std::uint8_t value : result.screen->palette.values) {
          if (value > 63) std::abort();
        }
      }
    }
  }
  return 0;
}
