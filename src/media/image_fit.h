// Fitting an image to the size a screen's images have, for --resize: a
// larger image is shrunk, keeping its aspect, with an area filter; a smaller
// one is scaled up by the largest whole factor that fits, pixel for pixel, so
// pixel art stays crisp. It stands in the middle; what is left around is
// transparent (colour 0 on the screen).
#pragma once

#include "media/rgba_image.h"

namespace kinetor::media {

RgbaImage fitImage(const RgbaImage& image, int width, int height);

}  // namespace kinetor::media
