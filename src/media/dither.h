// Maps true-colour pixels onto a palette of 6-bit entries, with or without
// dithering. Transparent pixels become colour 0.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "media/colour_quantiser.h"
#include "media/rgba_image.h"

namespace kinetor::media {

enum class Dither : std::uint8_t {
  None,       // each pixel its nearest entry
  Ordered,    // an 8x8 Bayer threshold added before the search: a fixed pattern
  Diffusion,  // Floyd-Steinberg: each pixel's error spread to its neighbours
};
std::optional<Dither> ditherNamed(std::string_view word);  // none, ordered, diffusion
std::string_view ditherName(Dither dither);

// One mapper serves the threads that map images at once: its cache of
// searched colours is shared, and a search gives the same entry whichever
// thread makes it.
class PaletteMapper {
 public:
  // `palette` holds the screen's entries; those below firstEntry (colour 0
  // when it is kept for empty slots and transparent pixels) are never chosen.
  PaletteMapper(std::vector<Rgb6> palette, int firstEntry);

  // The nearest chosen entry, by squared distance in 8-bit RGB.
  std::uint8_t nearest(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) const;
  // One index per pixel, row by row.
  std::vector<std::uint8_t> map(const RgbaImage& image, Dither dither) const;

 private:
  std::uint8_t search(int r8, int g8, int b8) const;

  std::vector<Rgb6> palette_;
  std::vector<std::array<int, 3>> eight_;  // the entries as a VGA shows them
  int firstEntry_;
  int orderedSpread_;                      // the Bayer pattern's amplitude, 8-bit units
  // Per 6-bit colour, -1 until searched; relaxed, as any thread's answer is
  // the same.
  mutable std::vector<std::atomic<std::int16_t>> cache_;
};

}  // namespace kinetor::media
