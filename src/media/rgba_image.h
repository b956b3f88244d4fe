// A true-colour picture as the engines pass it around: 8-bit RGBA, row by row
// from the top. An alpha of 0 is a transparent pixel, which a screen shows in
// colour 0; any other alpha counts as opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinetor::media {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 * width * height

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), rgba(4 * static_cast<std::size_t>(w) * h, 0) {}

  std::uint8_t* at(int x, int y) { return &rgba[4 * (static_cast<std::size_t>(y) * width + x)]; }
  const std::uint8_t* at(int x, int y) const { return &rgba[4 * (static_cast<std::size_t>(y) * width + x)]; }

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// A rectangle of an image, in pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The part `rect` of `image`; `rect` must lie inside it.
RgbaImage cropImage(const RgbaImage& image, const PixelRect& rect);

}  // namespace kinetor::media
