// An animated GIF's frames as a viewer shows them. The decoder behind the
// platform seam only decodes each image block; composing them onto the
// canvas is done here, so that every platform gives the same frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "media/rgba_image.h"

namespace kinetor::media {

enum class GifDisposal : std::uint8_t {
  Keep = 0,        // unspecified, or "do not dispose": the frame stays
  Background = 2,  // its rectangle is cleared, to transparent as browsers do
  Previous = 3,    // the canvas goes back to what it was before the frame
};

// One image block as decoded: its indices row by row (interlacing undone),
// placed at `rect` on the canvas, which it may overhang.
struct GifImageBlock {
  PixelRect rect;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> localPalette;  // 3 bytes a colour; empty: the global one
  int transparent = -1;                    // the index that leaves the canvas unchanged, or -1
  GifDisposal disposal = GifDisposal::Keep;
  int delayCentiseconds = 0;
};

struct GifStream {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> globalPalette;  // 3 bytes a colour, may be empty
  std::optional<int> loopCount;             // the NETSCAPE2.0 block's count (0: forever), if there is one
  std::vector<GifImageBlock> blocks;
};

struct ComposedFrame {
  RgbaImage image;  // the whole canvas; pixels no block has drawn are transparent
  int delayMs = 0;
};

// Browsers show a delay of 0 or 1 hundredth as 100 ms, and so does this.
int gifDelayMs(int delayCentiseconds);

// One frame per image block, handed on as it is composed (the canvas, valid
// during the call); false from `take` stops there.
void composeGif(const GifStream& gif, const std::function<bool(const RgbaImage& canvas, int delayMs)>& take);
std::vector<ComposedFrame> composeGif(const GifStream& gif);

}  // namespace kinetor::media
