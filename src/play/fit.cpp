/*
 * Works out in whole numbers how many cells a 4:3 picture takes and where it starts. fitPicture()
 * finds the widest width the rows allow, narrows it to the columns and the scale, then derives the
 * height from the final width.
 */
#include "play/fit.h"

#include <algorithm>

namespace kinetor::play {
namespace {

constexpr int kShapeWidth = 4;
constexpr int kShapeHeight = 3;

// Rows of `cell` that make a picture `columns` cells wide 4:3, rounded.
int rowsFor(int columns, CellSize cell) {
  // Adding half the denominator rounds to nearest: 64 columns of 8x16 cells give (1536 + 32) / 64
  // = 24 rows.
  const long numerator = static_cast<long>(columns) * cell.width * kShapeHeight;
  const long denominator = static_cast<long>(cell.height) * kShapeWidth;
  return static_cast<int>((numerator + denominator / 2) / denominator);
}

}  // namespace

CellSize cellSizeOf(const terminal::WindowSize& size) {
  // Fewer pixels than cells would divide to a cell size of 0.
  if (size.columns <= 0 || size.rows <= 0 || size.pixelWidth < size.columns ||
      size.pixelHeight < size.rows) {
    return CellSize{};
  }
  return CellSize{size.pixelWidth / size.columns, size.pixelHeight / size.rows};
}

Placement fitPicture(int columns, int rows, CellSize cell, int scale, int imageWidth) {
  if (columns <= 0 || rows <= 0 || cell.width <= 0 || cell.height <= 0) return Placement{1, 1, 0, 0};
  // The widest picture whose 4:3 height fits, then its height to the nearest row.
  const long widest = static_cast<long>(rows) * cell.height * kShapeWidth / (static_cast<long>(cell.width) * kShapeHeight);
  long width = std::clamp<long>(widest, 1, columns);
  if (scale > 0 && imageWidth > 0) {
    const long pixels = static_cast<long>(scale) * imageWidth;
    // Rounded up to whole cells, so a scaled picture is not cut short.
    width = std::min(width, (pixels + cell.width - 1) / cell.width);
  }
  const int height = std::clamp(rowsFor(static_cast<int>(width), cell), 1, rows);
  // An odd spare column or row falls to the right or below.
  return Placement{1 + (columns - static_cast<int>(width)) / 2, 1 + (rows - height) / 2, static_cast<int>(width),
                   height};
}

}  // namespace kinetor::play
