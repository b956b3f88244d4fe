/*
 * Averages the image's pixels over a grid with one column per cell and two rows per cell, and
 * turns each vertical pair of averages into one half-block cell. For each cell render takes spans
 * from spanOf, has meanOf average the pixels they enclose, and has colourOf encode the result for
 * the chosen depth. Nothing is kept between calls, and the format's cell size and pixel mode play
 * no part.
 */
#include "play/half_block_renderer.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kinetor::play {
namespace {

struct Rgb {
  int red, green, blue;
};

// The console's 16 colours as Windows 10's console shows them (its
// "Campbell" scheme), in the terminal's order.
constexpr std::array<Rgb, 16> kConsoleColours{{
    {12, 12, 12}, {197, 15, 31}, {19, 161, 14}, {193, 156, 0}, {0, 55, 218}, {136, 23, 152}, {58, 150, 221},
    {204, 204, 204}, {118, 118, 118}, {231, 72, 86}, {22, 198, 12}, {249, 241, 165}, {59, 120, 255},
    {180, 0, 158}, {97, 214, 214}, {242, 242, 242},
}};

// Picks the smallest squared distance in RGB; on a tie the lower index stays. Pure red (255, 0, 0)
// is 4550 from entry 1 and 13156 from entry 9, so it becomes 1.
int nearestConsoleColour(const Rgb& colour) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < static_cast<int>(kConsoleColours.size()); ++i) {
    const Rgb& c = kConsoleColours[static_cast<std::size_t>(i)];
    const long distance = static_cast<long>(colour.red - c.red) * (colour.red - c.red) +
                          static_cast<long>(colour.green - c.green) * (colour.green - c.green) +
                          static_cast<long>(colour.blue - c.blue) * (colour.blue - c.blue);
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Cell i of n over a length: [i * length / n, (i + 1) * length / n), at
// least one pixel where the picture is larger than the image.
struct Span {
  int begin, end;
};
// Widened to long long so the product cannot overflow int. With 50 spans over 200 pixels, span 6
// is [24, 28); with 50 over 20, span 1 would be empty, [0, 0), and is stretched to [0, 1).
Span spanOf(int i, int n, int length) {
  const int begin = static_cast<int>(static_cast<long long>(i) * length / n);
  const int end = static_cast<int>(static_cast<long long>(i + 1) * length / n);
  return {std::min(begin, length - 1), std::max(end, std::min(begin, length - 1) + 1)};
}

// The mean of the area, each channel rounded to the nearest.
Rgb meanOf(const RgbImage& image, Span x, Span y) {
  long sums[3] = {0, 0, 0};
  for (int row = y.begin; row < y.end; ++row) {
    for (int column = x.begin; column < x.end; ++column) {
      const std::size_t at = (static_cast<std::size_t>(row) * image.width + column) * 3;
      for (int c = 0; c < 3; ++c) sums[c] += image.pixels[at + c];
    }
  }
  // Never zero, since spanOf gives no empty span. Adding half of it rounds: a sum of 7 over 4
  // pixels gives 2, not 1.
  const long count = static_cast<long>(x.end - x.begin) * (y.end - y.begin);
  return {static_cast<int>((sums[0] + count / 2) / count), static_cast<int>((sums[1] + count / 2) / count),
          static_cast<int>((sums[2] + count / 2) / count)};
}

// The number means 0xRRGGBB or a palette index from 0 to 15 depending on `depth`, so whoever reads
// the cells must know which was used.
std::int32_t colourOf(const Rgb& colour, ColourDepth depth) {
  if (depth == ColourDepth::TrueColour) return (colour.red << 16) | (colour.green << 8) | colour.blue;
  return nearestConsoleColour(colour);
}

}  // namespace

Picture HalfBlockRenderer::render(const RgbImage& image, const PictureFormat& format) {
  Picture picture;
  SymbolPicture& symbols = picture.symbols;
  // Also keeps spanOf from dividing by zero; the picture returned has no cells.
  if (format.columns <= 0 || format.rows <= 0 || image.width <= 0 || image.height <= 0) return picture;
  symbols.columns = format.columns;
  symbols.rows = format.rows;
  symbols.cells.reserve(static_cast<std::size_t>(format.columns) * format.rows);
  // 256 colours are not the console's: the nearest of its 16 stand in.
  const ColourDepth depth = format.graphics.colours == ColourDepth::TrueColour ? ColourDepth::TrueColour
                                                                                : ColourDepth::Colours16;
  for (int row = 0; row < format.rows; ++row) {
    // Row 3 of 25 over 200 pixels takes its top from [24, 28) and its bottom from [28, 32).
    const Span top = spanOf(2 * row, 2 * format.rows, image.height);
    const Span bottom = spanOf(2 * row + 1, 2 * format.rows, image.height);
    for (int column = 0; column < format.columns; ++column) {
      const Span across = spanOf(column, format.columns, image.width);
      symbols.cells.push_back(SymbolCell{kUpperHalfBlock, colourOf(meanOf(image, across, top), depth),
                                         colourOf(meanOf(image, across, bottom), depth)});
    }
  }
  return picture;
}

}  // namespace kinetor::play
