// An animated GIF's frames as a viewer shows them. The decoder behind the
// platform seam only decodes each image block; composing them onto the
// canvas is done here, so that every platform gives the same frames:
// disposal 2 clears the block's rectangle to transparent (as browsers do,
// not to the background colour), disposal 3 puts back the canvas as it was
// before the block, the transparent index leaves the canvas below.
#pragma once

#include <functional>
#include <vector>

#include "media/rgba_image.h"
#include "platform/image_codec.h"

namespace kinetor::media {

struct ComposedFrame {
  RgbaImage image;  // the whole canvas; pixels no block has drawn are transparent
  int delayMs = 0;
};

// Browsers show a delay of 0 or 1 hundredth as 100 ms, and so does this.
int gifDelayMs(int delayCentiseconds);

// One frame per image block, handed on as it is composed (the canvas, valid
// during the call); false from `take` stops there.
void composeGif(const platform::GifFile& gif, const std::function<bool(const RgbaImage& canvas, int delayMs)>& take);
std::vector<ComposedFrame> composeGif(const platform::GifFile& gif);

}  // namespace kinetor::media
