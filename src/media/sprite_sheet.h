// Cutting a sprite sheet (one image with the frames on a grid, or where the
// JSON a pixel-art editor writes beside it says) into its frames.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/rgba_image.h"

namespace kinetor::media {

struct GridSize {
  int first = 0;   // columns, or a cell's width
  int second = 0;  // rows, or a cell's height
  friend bool operator==(const GridSize&, const GridSize&) = default;
};
// "4x4" (or "4X4"): two whole numbers from 1 to 4096.
std::optional<GridSize> parseGridSize(std::string_view text);

// Frames counted from 1, both ends included; "3" is frame 3 alone and "3-"
// frame 3 to the last.
struct FrameRange {
  int first = 1;
  std::optional<int> last;
  friend bool operator==(const FrameRange&, const FrameRange&) = default;
};
std::optional<FrameRange> parseFrameRange(std::string_view text);

// The cells of a sheet of columns x rows, left to right then top to bottom;
// empty with `error` set when its size does not divide so.
std::vector<PixelRect> gridCells(int width, int height, GridSize grid, std::string& error);
// Cells of cell.first x cell.second; whole cells only, what is left at the
// right and bottom edges is not taken (`leftOver` says so).
std::vector<PixelRect> cellsOfSize(int width, int height, GridSize cell, bool& leftOver, std::string& error);

// One frame the sheet data names: the rectangle of the sheet it is cut from
// and, for a trimmed frame, where that goes in the frame's own size.
struct SheetFrame {
  PixelRect rect;
  int width = 0;   // the frame's size (the rectangle's when not trimmed)
  int height = 0;
  int offsetX = 0;
  int offsetY = 0;
  std::optional<int> durationMs;
};
// The `frames` array ("json-array") or object ("json-hash", in the file's
// order) of the JSON; empty with `error` set when it is none.
std::vector<SheetFrame> parseSheetData(std::string_view json, std::string& error);

// The frame from the sheet; pixels the frame has no part of the sheet for
// are transparent. Empty with `error` set when the rectangle leaves the sheet.
std::optional<RgbaImage> cutFrame(const RgbaImage& sheet, const SheetFrame& frame, std::string& error);

}  // namespace kinetor::media
