/*
 * Plays a GIF's decoded blocks onto one canvas, in file order, and hands out the canvas after each
 * block. The callback form of composeGif does the work; the other collects its frames into a
 * vector. The canvas carries over from block to block, so a frame builds on those before it, and a
 * block's disposal is applied only after its frame has been handed out.
 */
#include "media/gif_composition.h"

#include <algorithm>
#include <optional>

namespace kinetor::media {
namespace {

constexpr int kShortestShownDelayMs = 100;
constexpr int kDisposeToBackground = 2;
constexpr int kDisposeToPrevious = 3;

// The part of a block's rectangle that lies on the canvas.
PixelRect onCanvas(const platform::GifBlock& block, int width, int height) {
  const int x0 = std::clamp(block.x, 0, width), y0 = std::clamp(block.y, 0, height);
  const int x1 = std::clamp(block.x + block.width, 0, width), y1 = std::clamp(block.y + block.height, 0, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

void draw(RgbaImage& canvas, const platform::GifBlock& block, const std::vector<std::uint8_t>& global) {
  const std::vector<std::uint8_t>& palette = block.localPalette.empty() ? global : block.localPalette;
  const PixelRect area = onCanvas(block, canvas.width, canvas.height);
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      // Counted from the block's own corner, so clipping to the canvas shifts nothing: for a block
      // 4 wide at (10, 5), canvas pixel (12, 6) reads index 1 * 4 + 2 = 6.
      const std::size_t at = static_cast<std::size_t>(y - block.y) * block.width + (x - block.x);
      // Indices that end early leave the rest of the rectangle as it was.
      if (at >= block.indices.size()) continue;
      const int index = block.indices[at];
      if (index == block.transparent) continue;
      std::uint8_t* p = canvas.at(x, y);
      const std::size_t colour = 3 * static_cast<std::size_t>(index);
      // An index past the table has no colour: it shows black.
      const bool known = colour + 2 < palette.size();
      p[0] = known ? palette[colour] : 0;
      p[1] = known ? palette[colour + 1] : 0;
      p[2] = known ? palette[colour + 2] : 0;
      p[3] = 255;
    }
  }
}

void clear(RgbaImage& canvas, const platform::GifBlock& block) {
  const PixelRect area = onCanvas(block, canvas.width, canvas.height);
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(canvas.at(area.x, y), 4 * static_cast<std::size_t>(area.width), std::uint8_t{0});
  }
}

}  // namespace

int gifDelayMs(int delayCentiseconds) {
  // A delay of 1 becomes 100 ms, a delay of 2 becomes 20 ms.
  return delayCentiseconds <= 1 ? kShortestShownDelayMs : 10 * delayCentiseconds;
}

void composeGif(const platform::GifFile& gif, const std::function<bool(const RgbaImage& canvas, int delayMs)>& take) {
  RgbaImage canvas(gif.width, gif.height);
  for (const platform::GifBlock& block : gif.blocks) {
    std::optional<RgbaImage> before;
    // Copied before drawing, since draw overwrites the pixels that are to come back.
    if (block.disposal == kDisposeToPrevious) before = canvas;
    draw(canvas, block, gif.globalPalette);
    if (!take(canvas, gifDelayMs(block.delayCentiseconds))) return;
    if (block.disposal == kDisposeToBackground) clear(canvas, block);
    if (before) canvas = std::move(*before);
  }
}

std::vector<ComposedFrame> composeGif(const platform::GifFile& gif) {
  std::vector<ComposedFrame> frames;
  composeGif(gif, [&](const RgbaImage& canvas, int delayMs) {
    // Copied, as the same canvas is drawn over for the next block.
    frames.push_back({canvas, delayMs});
    return true;
  });
  return frames;
}

}  // namespace kinetor::media
