// Reduces the colours of a whole animation to one palette of at most 256
// entries, in the 6-bit-per-channel space a screen file holds.
//
// Wu's quantiser splits the colour cube into boxes of least variance; Lloyd's
// k-means then moves each entry to the mean of the colours nearest it, which
// Wu's axis-aligned cuts cannot reach. Both are deterministic: the same
// colours always give the same palette.
//   X. Wu, "Efficient Statistical Computations for Optimal Color
//   Quantization", Graphics Gems II (J. Arvo, ed.), Academic Press, 1991,
//   pp. 126-133.
//   S. P. Lloyd, "Least squares quantization in PCM", IEEE Transactions on
//   Information Theory 28(2), 1982, pp. 129-137.
#pragma once

#include <cstdint>
#include <vector>

namespace kinetor::media {

// One colour of a screen file's palette: three values from 0 to 63.
struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// 0-255 to 0-63, rounded, and back as a VGA shows it.
constexpr std::uint8_t sixBitsOf(std::uint8_t value) { return static_cast<std::uint8_t>((value * 63 + 127) / 255); }
constexpr std::uint8_t eightBitsOf(std::uint8_t sixBits) { return static_cast<std::uint8_t>((sixBits * 255 + 31) / 63); }

// How often each 6-bit colour occurs among the pixels counted.
class ColourHistogram {
 public:
  static constexpr int kColours = 1 << 18;

  ColourHistogram() : counts_(kColours, 0) {}
  void add(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    ++counts_[keyOf(Rgb6{sixBitsOf(r8), sixBitsOf(g8), sixBitsOf(b8)})];
  }
  static std::uint32_t keyOf(const Rgb6& c) { return std::uint32_t{c.r} << 12 | std::uint32_t{c.g} << 6 | c.b; }
  static Rgb6 colourOf(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key >> 12), static_cast<std::uint8_t>(key >> 6 & 63),
            static_cast<std::uint8_t>(key & 63)};
  }
  std::uint32_t count(std::uint32_t key) const { return counts_[key]; }
  // The colours that occur, in ascending key order.
  std::vector<std::uint32_t> distinct() const;

 private:
  std::vector<std::uint32_t> counts_;
};

// At most maxColours (1 to 256) entries; fewer when there are fewer colours,
// which are then the colours themselves. Empty for an empty histogram. The
// refinement's search runs on `threads` threads; the palette is the same for
// any number.
std::vector<Rgb6> quantiseColours(const ColourHistogram& histogram, int maxColours, int threads = 1);

}  // namespace kinetor::media
