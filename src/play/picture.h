// An image as the player hands it to the renderer, and the renderer's seam:
// chafa in the program, a stand-in in the tests of what lies above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/fit.h"
#include "play/graphics.h"
#include "play/symbol_picture.h"

namespace kinetor::play {

// Three bytes a pixel, red, green, blue, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// How one picture is to be drawn: the graphics, its size in cells, and the
// size of a cell in the terminal's pixels.
struct PictureFormat {
  Graphics graphics;
  int columns = 0;
  int rows = 0;
  CellSize cell;
  bool operator==(const PictureFormat&) const = default;
};

// A picture drawn: symbols as cells; an image protocol's picture as the one
// sequence that draws it from the cursor on.
struct Picture {
  SymbolPicture symbols;
  std::string image;
};

class PictureRenderer {
 public:
  virtual ~PictureRenderer() = default;
  virtual Picture render(const RgbImage& image, const PictureFormat& format) = 0;
};

}  // namespace kinetor::play
