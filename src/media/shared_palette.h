// One palette for a set of images (an animation's, or a screen's), and each
// image's pixels on it:
//   - indexed images that all share one palette keep their indices;
//   - else, when their colours fit, each 6-bit colour gets its own entry in
//     the order the colours first come;
//   - else the colours are quantised (colour_quantiser.h) and each image is
//     mapped onto the result, dithered as asked.
// With `reserveBlack` (a slot stays empty, or a pixel is transparent) entry 0
// is black and only colour-0 pixels take it; transparent pixels are index 0
// either way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/progress.h"
#include "media/colour_quantiser.h"
#include "media/dither.h"
#include "media/rgba_image.h"

namespace kinetor::media {

// An image to be put onto the shared palette. An indexed source also gives
// its indices and its palette (8-bit RGB, 3 bytes a colour).
struct PaletteSource {
  const RgbaImage* image = nullptr;
  const std::vector<std::uint8_t>* indices = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> palette;
};

enum class PaletteWay : std::uint8_t { KeptIndices, ExactColours, Quantised };

struct SharedPalette {
  std::array<std::uint8_t, 768> values{};       // 6-bit, as a screen file holds it
  int entries = 0;                              // how many are defined
  PaletteWay way = PaletteWay::ExactColours;
  int sourceColours = 0;                        // distinct 6-bit colours of the images
  std::vector<std::vector<std::uint8_t>> pixels; // per source, one index a pixel
};

// The progress of mapping `total` sources, made once the palette is.
using MappingProgress = std::function<std::unique_ptr<Progress>(std::uint64_t total)>;

// The images are mapped, and the colours quantised, on `threads` threads;
// the result is the same for any number.
SharedPalette buildSharedPalette(const std::vector<PaletteSource>& sources, bool reserveBlack, Dither dither,
                                 const MappingProgress& progress = {}, int threads = 1);

}  // namespace kinetor::media
