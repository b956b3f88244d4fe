// Pictures in Unicode upper half blocks, one cell for two areas of the
// image: its foreground is the colour of the top area, its background that
// of the bottom one. Needs no library and draws on any console that shows
// colours: the Windows build's player. Pure.
#pragma once

#include "play/picture.h"

namespace kinetor::play {

inline constexpr char32_t kUpperHalfBlock = U'\u2580';

class HalfBlockRenderer : public PictureRenderer {
 public:
  // Symbols whatever the pixel mode asked for; in 24-bit colour each area's
  // mean, else the nearest of the 16 console colours (in the terminal's
  // order: black, red, green, yellow, blue, magenta, cyan, white, then the
  // bright ones).
  Picture render(const RgbImage& image, const PictureFormat& format) override;
};

}  // namespace kinetor::play
