/*
 * Turns each RGBA pixel into a palette index, adjusted first by a fixed pattern or by error
 * carried from earlier pixels. The constructor prepares the entries in 8-bit values, the pattern's
 * amplitude and an empty cache; map then asks nearest for each visible pixel, which falls back to
 * the linear search on a cache miss. After construction only the cache changes, through atomics,
 * while the error rows belong to a single map call.
 */
#include "media/dither.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kinetor::media {
namespace {

// The 8x8 Bayer matrix (values 0 to 63).
constexpr std::array<std::array<int, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

constexpr std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

std::optional<Dither> ditherNamed(std::string_view word) {
  // Matching against ditherName keeps one spelling for both directions; the match is exact, so
  // case counts.
  for (Dither d : {Dither::None, Dither::Ordered, Dither::Diffusion}) {
    if (word == ditherName(d)) return d;
  }
  return std::nullopt;
}

std::string_view ditherName(Dither dither) {
  switch (dither) {
    case Dither::None: return "none";
    case Dither::Ordered: return "ordered";
    case Dither::Diffusion: return "diffusion";
  }
  return "none";
}

PaletteMapper::PaletteMapper(std::vector<Rgb6> palette, int firstEntry)
    : palette_(std::move(palette)), firstEntry_(firstEntry), cache_(ColourHistogram::kColours) {
  for (std::atomic<std::int16_t>& known : cache_) known.store(-1, std::memory_order_relaxed);
  // With no entry at or past firstEntry_ nothing could be chosen, so a one-entry palette with
  // firstEntry 1 falls back to entry 0.
  if (firstEntry_ >= static_cast<int>(palette_.size())) firstEntry_ = 0;
  for (const Rgb6& c : palette_) eight_.push_back({eightBitsOf(c.r), eightBitsOf(c.g), eightBitsOf(c.b)});
  // The pattern spans about the distance between neighbouring entries: less
  // leaves bands, more adds noise where the palette is dense.
  double total = 0;
  int counted = 0;
  for (std::size_t i = firstEntry_; i < eight_.size(); ++i) {
    int closest = -1;
    for (std::size_t j = firstEntry_; j < eight_.size(); ++j) {
      if (i == j) continue;
      const int dr = eight_[i][0] - eight_[j][0], dg = eight_[i][1] - eight_[j][1], db = eight_[i][2] - eight_[j][2];
      const int d = dr * dr + dg * dg + db * db;
      if (closest < 0 || d < closest) closest = d;
    }
    if (closest >= 0) {
      total += std::sqrt(static_cast<double>(closest));
      ++counted;
    }
  }
  // The mean distance to the closest other entry, held to 4 to 64. A lone entry has no neighbour
  // and gets 4; black and white alone lie about 442 apart and get 64.
  orderedSpread_ = std::clamp(counted ? static_cast<int>(std::lround(total / counted)) : 0, 4, 64);
}

std::uint8_t PaletteMapper::search(int r8, int g8, int b8) const {
  int best = firstEntry_;
  int bestDistance = -1;
  for (std::size_t i = firstEntry_; i < eight_.size(); ++i) {
    const int dr = eight_[i][0] - r8, dg = eight_[i][1] - g8, db = eight_[i][2] - b8;
    const int d = dr * dr + dg * dg + db * db;
    // Strictly less, so equal distances keep the lower index.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t PaletteMapper::nearest(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) const {
  // Colours of one 6-bit value share their entry: the palette holds no finer
  // step, and the search then runs once per colour of the screen file.
  const Rgb6 six{sixBitsOf(r8), sixBitsOf(g8), sixBitsOf(b8)};
  std::atomic<std::int16_t>& cached = cache_[ColourHistogram::keyOf(six)];
  std::int16_t known = cached.load(std::memory_order_relaxed);
  if (known < 0) {
    // Searches for the 6-bit colour's own 8-bit value, not the pixel's, so the cached entry does
    // not depend on which pixel came first: 124 to 127 all become 31 and are searched as 125.
    known = search(eightBitsOf(six.r), eightBitsOf(six.g), eightBitsOf(six.b));
    cached.store(known, std::memory_order_relaxed);
  }
  return static_cast<std::uint8_t>(known);
}

std::vector<std::uint8_t> PaletteMapper::map(const RgbaImage& image, Dither dither) const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height, 0);
  if (palette_.empty()) return out;
  // Floyd-Steinberg's errors for this row and the next, in 1/16 units,
  // with a pixel of margin on either side.
  const std::size_t rowErrors = 3 * (static_cast<std::size_t>(image.width) + 2);
  std::vector<int> thisRow(rowErrors, 0), nextRow(rowErrors, 0);
  for (int y = 0; y < image.height; ++y) {
    // After the swap this still holds the finished row's errors.
    std::fill(nextRow.begin(), nextRow.end(), 0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.at(x, y);
      std::uint8_t& index = out[static_cast<std::size_t>(y) * image.width + x];
      // The index stays 0, and error that reached this pixel is dropped, not passed on.
      if (p[3] == 0) continue;
      if (dither == Dither::None) {
        index = nearest(p[0], p[1], p[2]);
        continue;
      }
      if (dither == Dither::Ordered) {
        // Centred on zero: at spread 64 the matrix values 0 and 63 give -31 and 31.
        const int offset = (2 * kBayer[y & 7][x & 7] - 63) * orderedSpread_ / 128;
        index = nearest(clampByte(p[0] + offset), clampByte(p[1] + offset), clampByte(p[2] + offset));
        continue;
      }
      int* error = &thisRow[3 * (static_cast<std::size_t>(x) + 1)];
      std::array<int, 3> wanted{};
      // Rounds sixteenths to the nearest whole, as plain division would cut towards zero: 24 gives
      // 2, -9 gives -1. The clamp bounds the error passed on.
      for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(p[c] + (error[c] >= 0 ? error[c] + 8 : error[c] - 7) / 16, 0, 255);
      index = nearest(clampByte(wanted[0]), clampByte(wanted[1]), clampByte(wanted[2]));
      for (int c = 0; c < 3; ++c) {
        const int e = wanted[c] - eight_[index][c];
        error[3 + c] += 7 * e;
        // Slot x + 1 belongs to pixel x, so these three are below left, below and below right. The
        // margin takes what falls off either edge. With the 7 to the right, the shares make 16.
        nextRow[3 * static_cast<std::size_t>(x) + c] += 3 * e;
        nextRow[3 * (static_cast<std::size_t>(x) + 1) + c] += 5 * e;
        nextRow[3 * (static_cast<std::size_t>(x) + 2) + c] += e;
      }
    }
    std::swap(thisRow, nextRow);
  }
  return out;
}

}  // namespace kinetor::media
