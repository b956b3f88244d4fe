#include "play/fit.h"

#include <algorithm>

namespace kinetor::play {
namespace {

constexpr int kShapeWidth = 4;
constexpr int kShapeHeight = 3;

// Rows of `cell` that make a picture `columns` cells wide 4:3, rounded.
int rowsFor(int columns, CellSize cell) {
  const long numerator = static_cast<long>(columns) * cell.width * kShapeHeight;
  const long denominator = static_cast<long>(cell.height) * kShapeWidth;
  return static_cast<int>((numerator + denominator / 2) / denominator);
}

}  // namespace

CellSize cellSizeOf(const terminal::WindowSize& size) {
  if (size.columns <= 0 || size.rows <= 0 || size.pixelWidth < size.columns ||
      size.pixelHeight < size.rows) {
    return CellSize{};
  }
  return CellSize{size.pixelWidth / size.columns, size.pixelHeight / size.rows};
}

Placement fitPicture(int columns, int rows, CellSize cell, int scale, int imageWidth) {
  if (columns <= 0 || rows <= 0 || cell.width <= 0 || cell.height <= 0) return Placement{1, 1, 0, 0};
  int width = columns;
  if (scale > 0 && imageWidth > 0) {
    const long pixels = static_cast<long>(scale) * imageWidth;
    width = static_cast<int>(std::min<long>(width, (pixels + cell.width - 1) / cell.width));
  }
  // The widest picture whose 4:3 height still fits.
  while (width > 1 && rowsFor(width, cell) > rows) --width;
  const int height = std::clamp(rowsFor(width, cell), 1, rows);
  return Placement{1 + (columns - width) / 2, 1 + (rows - height) / 2, width, height};
}

}  // namespace kinetor::play
