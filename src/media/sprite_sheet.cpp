/*
 * Turns a sheet's size, or the JSON that describes it, into rectangles, and cuts images out by
 * them. The parsers check their text strictly and give nothing for a bad one. For a grid,
 * gridCells or cellsOfSize makes plain rectangles that suit cropImage; for JSON, parseSheetData
 * makes SheetFrames, which cutFrame places in the frame's full size. Errors are worded to follow a
 * file name, as in "is not JSON".
 */
#include "media/sprite_sheet.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

namespace kinetor::media {
namespace {

// A sheet or cell side beyond this is no image anyone draws frames on.
constexpr int kLargestSide = 1 << 16;

// The number must use up the whole text: "12px" stops at the p and is refused, as are an empty
// text and a value too large for int.
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc() || end != text.data() + text.size() || text.empty() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::optional<int> intField(const nlohmann::ordered_json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  const auto value = found->get<std::int64_t>();
  // Tested as 64 bits, before the value is narrowed to int. The bound also keeps sums such as x +
  // width well within int.
  if (value < -kLargestSide || value > kLargestSide) return std::nullopt;
  return static_cast<int>(value);
}

// x and y may be negative, since a trimmed frame's placement is read here too; cutFrame deals with
// both cases.
std::optional<PixelRect> rectField(const nlohmann::ordered_json& entry, const char* name) {
  const auto found = entry.find(name);
  if (found == entry.end() || !found->is_object()) return std::nullopt;
  const auto x = intField(*found, "x"), y = intField(*found, "y"), w = intField(*found, "w"), h = intField(*found, "h");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return PixelRect{*x, *y, *w, *h};
}

// {"w": W, "h": H}, both above 0.
std::optional<PixelRect> sizeField(const nlohmann::ordered_json& entry, const char* name) {
  const auto found = entry.find(name);
  if (found == entry.end() || !found->is_object()) return std::nullopt;
  const std::optional<int> w = intField(*found, "w"), h = intField(*found, "h");
  if (!w.has_value() || !h.has_value() || w.value() <= 0 || h.value() <= 0) return std::nullopt;
  return PixelRect{0, 0, w.value(), h.value()};
}

}  // namespace

// Splits at the first x, so in "4x4x4" the second part is "4x4", which is no number, and the text
// is refused.
std::optional<GridSize> parseGridSize(std::string_view text) {
  const std::size_t by = text.find_first_of("xX");
  if (by == std::string_view::npos) return std::nullopt;
  const auto first = wholeNumber(text.substr(0, by), 1, 4096);
  const auto second = wholeNumber(text.substr(by + 1), 1, 4096);
  if (!first || !second) return std::nullopt;
  return GridSize{*first, *second};
}

// "3-" leaves `last` empty, for a sheet whose length is not known yet. "-5" has no first number
// and "5-3" runs backwards; both are refused.
std::optional<FrameRange> parseFrameRange(std::string_view text) {
  constexpr int kMost = 1 << 20;
  const std::size_t dash = text.find('-');
  const auto first = wholeNumber(text.substr(0, dash), 1, kMost);
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) return FrameRange{*first, *first};
  if (dash + 1 == text.size()) return FrameRange{*first, std::nullopt};
  const auto last = wholeNumber(text.substr(dash + 1), 1, kMost);
  if (!last || *last < *first) return std::nullopt;
  return FrameRange{*first, *last};
}

std::vector<PixelRect> gridCells(int width, int height, GridSize grid, std::string& error) {
  if (width % grid.first != 0 || height % grid.second != 0) {
    error = "is " + sizeText(width, height) + ", which does not divide into " + std::to_string(grid.first) +
            " columns and " + std::to_string(grid.second) + " rows of whole pixels";
    return {};
  }
  bool leftOver = false;
  // The pair changes its meaning here, from columns and rows to a cell's width and height: 320x200
  // in 4 by 2 gives cells of 80x100. The division is exact, so leftOver comes back false and is
  // dropped.
  return cellsOfSize(width, height, {width / grid.first, height / grid.second}, leftOver, error);
}

// Both cell sides must be above 0, as the loops step by them. A 100x50 sheet in cells of 32x16
// gives columns at 0, 32 and 64 and rows at 0, 16 and 32: nine cells, with leftOver set. On an
// error leftOver is not touched.
std::vector<PixelRect> cellsOfSize(int width, int height, GridSize cell, bool& leftOver, std::string& error) {
  if (cell.first > width || cell.second > height) {
    error = "is " + sizeText(width, height) + ", smaller than one cell of " + sizeText(cell.first, cell.second);
    return {};
  }
  leftOver = width % cell.first != 0 || height % cell.second != 0;
  std::vector<PixelRect> cells;
  for (int y = 0; y + cell.second <= height; y += cell.second) {
    for (int x = 0; x + cell.first <= width; x += cell.first) cells.push_back({x, y, cell.first, cell.second});
  }
  return cells;
}

std::vector<SheetFrame> parseSheetData(std::string_view json, std::string& error) {
  // Parsing with exceptions off gives a discarded value for bad JSON. The ordered type matters for
  // an object of frames: the plain one would sort them by name.
  const nlohmann::ordered_json data = nlohmann::ordered_json::parse(json, nullptr, false);
  if (data.is_discarded()) {
    error = "is not JSON";
    return {};
  }
  const auto frames = data.is_object() ? data.find("frames") : data.end();
  if (!data.is_object() || frames == data.end() || !(frames->is_array() || frames->is_object())) {
    error = "has no \"frames\" array or object";
    return {};
  }
  std::vector<SheetFrame> out;
  std::size_t number = 0;
  for (const auto& entry : *frames) {
    ++number;
    const std::string which = "frame " + std::to_string(number);
    if (!entry.is_object()) {
      error = "its " + which + " is not an object";
      return {};
    }
    const std::optional<PixelRect> rect = rectField(entry, "frame");
    if (!rect) {
      error = "its " + which + " has no \"frame\" of whole numbers x, y, w and h";
      return {};
    }
    if (const auto rotated = entry.find("rotated"); rotated != entry.end() && rotated->is_boolean() && *rotated) {
      error = "its " + which + " is stored rotated; export the sheet without rotation";
      return {};
    }
    // Starts as an untrimmed frame: the rectangle's own size, at no offset.
    SheetFrame frame{*rect, rect->width, rect->height, 0, 0, std::nullopt};
    const auto trimmed = entry.find("trimmed");
    if (trimmed != entry.end() && trimmed->is_boolean() && *trimmed) {
      const std::optional<PixelRect> placed = rectField(entry, "spriteSourceSize");
      const std::optional<PixelRect> source = sizeField(entry, "sourceSize");
      // Both fields are needed to place a trimmed frame. If one is absent or malformed, the frame
      // is taken as untrimmed rather than refused.
      if (placed && source) {
        frame.width = source->width;
        frame.height = source->height;
        frame.offsetX = placed->x;
        frame.offsetY = placed->y;
      }
    }
    if (const auto duration = entry.find("duration"); duration != entry.end()) {
      if (!duration->is_number() || duration->get<double>() < 0 || duration->get<double>() > 1e9) {
        error = "its " + which + " has a \"duration\" that is no number of milliseconds";
        return {};
      }
      // Rounds to the nearest millisecond, 83.5 to 84; the limit of 1e9 above keeps the result
      // within int.
      frame.durationMs = static_cast<int>(duration->get<double>() + 0.5);
    }
    out.push_back(frame);
  }
  // An empty list of frames counts as an error too, so an empty result comes with a reason.
  if (out.empty()) error = "names no frames";
  return out;
}

std::optional<RgbaImage> cutFrame(const RgbaImage& sheet, const SheetFrame& frame, std::string& error) {
  const PixelRect& r = frame.rect;
  // The rectangle must lie wholly on the sheet, while its place in the frame may overhang and is
  // clipped below.
  if (r.x < 0 || r.y < 0 || r.x + r.width > sheet.width || r.y + r.height > sheet.height) {
    error = "a frame at " + std::to_string(r.x) + "," + std::to_string(r.y) + " of " + sizeText(r.width, r.height) +
            " reaches past the sheet of " + sizeText(sheet.width, sheet.height);
    return std::nullopt;
  }
  RgbaImage out(frame.width, frame.height);
  for (int y = 0; y < r.height; ++y) {
    // Moves the piece to its place: a 10x12 rectangle at offset 3,4 in a 16x16 frame fills x 3 to
    // 12 and y 4 to 15. What falls outside the frame is skipped.
    const int toY = y + frame.offsetY;
    if (toY < 0 || toY >= frame.height) continue;
    for (int x = 0; x < r.width; ++x) {
      const int toX = x + frame.offsetX;
      if (toX < 0 || toX >= frame.width) continue;
      std::memcpy(out.at(toX, toY), sheet.at(r.x + x, r.y + y), 4);
    }
  }
  return out;
}

// Copies whole rows without a bounds test, so the rectangle must already lie inside the image, as
// the cells made above do for their sheet.
RgbaImage cropImage(const RgbaImage& image, const PixelRect& rect) {
  RgbaImage out(rect.width, rect.height);
  for (int y = 0; y < rect.height; ++y) {
    std::memcpy(out.at(0, y), image.at(rect.x, rect.y + y), 4 * static_cast<std::size_t>(rect.width));
  }
  return out;
}

}  // namespace kinetor::media
