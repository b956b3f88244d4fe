// Cutting sprite sheets, reading their JSON, and fitting images to a size.
#include <gtest/gtest.h>

#include "media/image_fit.h"
#include "media/sprite_sheet.h"

namespace kinetor::media {
namespace {

// Each pixel's red is its x, green its y.
RgbaImage ramp(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.at(x, y);
      // The casts wrap at 256, so a pixel names its own place only in images up to 256 wide and
      // high; the largest here is 240 by 150.
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[3] = 255;
    }
  return image;
}

TEST(SpriteSheet, ParsesSizesAndRanges) {
  EXPECT_EQ(parseGridSize("4x4"), (GridSize{4, 4}));
  EXPECT_EQ(parseGridSize("80X50"), (GridSize{80, 50}));
  // The form of "4097x1" is sound, so it is refused for its size alone.
  for (const char* bad : {"", "4", "x4", "4x", "0x4", "4x-1", "4x4x4", "4 x4", "4097x1"}) {
    EXPECT_FALSE(parseGridSize(bad)) << bad;
  }
  // Frames count from 1, which is why "0-2" is refused below. A single number is a range of one
  // frame, and an open end stays empty rather than becoming a number.
  EXPECT_EQ(parseFrameRange("3-7"), (FrameRange{3, 7}));
  EXPECT_EQ(parseFrameRange("3"), (FrameRange{3, 3}));
  EXPECT_EQ(parseFrameRange("3-3"), (FrameRange{3, 3}));
  EXPECT_EQ(parseFrameRange("3-"), (FrameRange{3, std::nullopt}));
  for (const char* bad : {"", "-3", "0-2", "5-4", "a-b", "3--4"}) EXPECT_FALSE(parseFrameRange(bad)) << bad;
}

TEST(SpriteSheet, CutsAGridLeftToRightThenDown) {
  std::string error;
  // Here {4, 4} counts columns and rows, so a cell is 320/4 by 200/4, or 80x50. Cell 4 starts the
  // second row, and cell 15 stands at column 3, row 3: (240, 150).
  const std::vector<PixelRect> cells = gridCells(320, 200, {4, 4}, error);
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(cells[1], (PixelRect{80, 0, 80, 50}));
  EXPECT_EQ(cells[4], (PixelRect{0, 50, 80, 50}));
  EXPECT_EQ(cells[15], (PixelRect{240, 150, 80, 50}));
  // 321 leaves one pixel over when divided by 4, which a grid count treats as an error.
  EXPECT_TRUE(gridCells(321, 200, {4, 4}, error).empty());
  EXPECT_NE(error.find("does not divide"), std::string::npos);

  bool leftOver = false;
  // Here {80, 50} is the size of a cell, not a count. Across 170 pixels two cells fit with 10 left
  // over, and two fit down 100, so four come back and the remainder is only flagged.
  EXPECT_EQ(cellsOfSize(170, 100, {80, 50}, leftOver, error).size(), 4u);
  EXPECT_TRUE(leftOver);
  // A sheet narrower than one cell yields none.
  EXPECT_TRUE(cellsOfSize(60, 100, {80, 50}, leftOver, error).empty());
}

TEST(SpriteSheet, ReadsBothJsonLayoutsInTheFilesOrder) {
  const char* array = R"({"frames": [
      {"filename": "b", "frame": {"x": 80, "y": 0, "w": 80, "h": 50}, "duration": 120},
      {"filename": "a", "frame": {"x": 0, "y": 0, "w": 80, "h": 50}}]})";
  // Keys out of alphabetical order: the file's order holds.
  const char* hash = R"({"frames": {
      "z.png": {"frame": {"x": 0, "y": 50, "w": 80, "h": 50}, "duration": 40},
      "a.png": {"frame": {"x": 0, "y": 0, "w": 80, "h": 50}, "duration": 60.4}}, "meta": {}})";
  std::string error;
  std::vector<SheetFrame> frames = parseSheetData(array, error);
  ASSERT_EQ(frames.size(), 2u) << error;
  EXPECT_EQ(frames[0].rect, (PixelRect{80, 0, 80, 50}));
  EXPECT_EQ(frames[0].durationMs, 120);
  // A frame without a duration is left unset, which keeps it distinct from a duration of zero.
  EXPECT_FALSE(frames[1].durationMs);
  frames = parseSheetData(hash, error);
  ASSERT_EQ(frames.size(), 2u) << error;
  // y is 50 only if "z.png" comes first; a parser that sorts its keys would put "a.png" here, with
  // y 0.
  EXPECT_EQ(frames[0].rect.y, 50);
  // The fractional 60.4 ms comes back as a whole number.
  EXPECT_EQ(frames[1].durationMs, 60);

  // Each input is paired with a piece of the message it must cause. A frame of zero width is
  // reported like a missing one, and messages number frames from 1.
  const std::pair<const char*, const char*> faults[] = {
      {"{", "not JSON"},
      {"[1]", "no \"frames\""},
      {R"({"frames": []})", "no frames"},
      {R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 0, "h": 5}}]})", "frame 1 has no \"frame\""},
      {R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 5, "h": 5}, "duration": "x"}]})", "\"duration\""},
      {R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 5, "h": 5}, "rotated": true}]})", "rotated"},
  };
  for (auto [json, says] : faults) {
    // Cleared so that the message of the row before cannot satisfy this one.
    error.clear();
    EXPECT_TRUE(parseSheetData(json, error).empty()) << json;
    EXPECT_NE(error.find(says), std::string::npos) << json << ": " << error;
  }
}

TEST(SpriteSheet, PutsATrimmedFrameBackInItsSize) {
  std::string error;
  // The sheet holds only the 2x1 part at (2, 1), which belongs at (1, 2) of a 4x4 frame. Red is
  // the sheet's x, so the two pixels read 2 and 3 in their new place.
  const auto frames = parseSheetData(R"({"frames": [{"frame": {"x": 2, "y": 1, "w": 2, "h": 1}, "trimmed": true,
      "spriteSourceSize": {"x": 1, "y": 2, "w": 2, "h": 1}, "sourceSize": {"w": 4, "h": 4}}]})", error);
  ASSERT_EQ(frames.size(), 1u) << error;
  const std::optional<RgbaImage> cut = cutFrame(ramp(8, 8), frames[0], error);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->width, 4);
  EXPECT_EQ(cut->at(1, 2)[0], 2);
  EXPECT_EQ(cut->at(2, 2)[0], 3);
  EXPECT_EQ(cut->at(0, 0)[3], 0);
  // The frame reaches to x = 2 + 2 = 4, past a sheet 3 wide.
  EXPECT_FALSE(cutFrame(ramp(3, 3), frames[0], error));
  EXPECT_NE(error.find("reaches past the sheet"), std::string::npos);
}

TEST(ImageFit, SmallerImagesGrowByWholeFactorsAndStandInTheMiddle) {
  // 30x20 into 80x50: factor 2 (3 would be 90 wide), 60x40 at (10, 5).
  const RgbaImage fitted = fitImage(ramp(30, 20), 80, 50);
  // The first column left of the picture and the first row above it: the margins are (80 - 60) / 2
  // = 10 and (50 - 40) / 2 = 5.
  EXPECT_EQ(fitted.at(9, 5)[3], 0);
  EXPECT_EQ(fitted.at(10, 4)[3], 0);
  EXPECT_EQ(fitted.at(10, 5)[0], 0);
  // Each source pixel covers 2x2, so (11, 6) still shows source column 0 and (12, 6) is the first
  // to show column 1.
  EXPECT_EQ(fitted.at(11, 6)[0], 0);
  EXPECT_EQ(fitted.at(12, 6)[0], 1);
  // The last pixel of the picture: (69 - 10) / 2 gives column 29 and (44 - 5) / 2 gives row 19,
  // the source's far corner.
  EXPECT_EQ(fitted.at(69, 44)[0], 29);
  EXPECT_EQ(fitted.at(69, 44)[1], 19);
  EXPECT_EQ(fitted.at(70, 44)[3], 0);
  // An image that already has the size comes back unchanged.
  EXPECT_EQ(fitImage(ramp(80, 50), 80, 50), ramp(80, 50));
}

TEST(ImageFit, LargerImagesShrinkByAreaKeepingTheirAspect) {
  // 160x100 to 80x50: each pixel the mean of a 2x2 block, x 2i and 2i+1
  // giving 2i+0.5, rounded up to 2i+1 (half away from zero).
  RgbaImage halved = fitImage(ramp(160, 100), 80, 50);
  EXPECT_EQ(halved.at(0, 0)[0], 1);
  // Columns 20 and 21 average 20.5, giving 21; rows 14 and 15 average 14.5, giving 15.
  EXPECT_EQ(halved.at(10, 7)[0], 21);
  EXPECT_EQ(halved.at(10, 7)[1], 15);
  // 200x100 is wider: 80x40, five rows of transparency above and below.
  RgbaImage wide = fitImage(ramp(200, 100), 80, 50);
  // The width decides the scale: 200 / 80 = 2.5, so 100 rows become 40 and fill rows 5 to 44.
  EXPECT_EQ(wide.at(0, 4)[3], 0);
  EXPECT_EQ(wide.at(0, 5)[3], 255);
  EXPECT_EQ(wide.at(0, 44)[3], 255);
  EXPECT_EQ(wide.at(0, 45)[3], 0);
  // A 3:1 shrink of columns 0,1,2 of red 0,1,2 into one pixel of 1.
  RgbaImage third = fitImage(ramp(240, 150), 80, 50);
  EXPECT_EQ(third.at(0, 0)[0], 1);
  // Output row 1 covers source rows 3, 4 and 5, whose mean is 4.
  EXPECT_EQ(third.at(1, 1)[1], 4);
}

TEST(ImageFit, TransparencyOfHalfOrMoreStaysTransparent) {
  RgbaImage image = ramp(2, 2);
  image.at(0, 0)[3] = 0;
  // Three of the four pixels are opaque, and the result is fully opaque, not a partial alpha of
  // about 191.
  EXPECT_EQ(fitImage(image, 1, 1).at(0, 0)[3], 255);
  image.at(1, 0)[3] = 0;
  image.at(0, 1)[3] = 0;
  // With only one opaque pixel of four left, the result is fully transparent.
  EXPECT_EQ(fitImage(image, 1, 1).at(0, 0)[3], 0);
}

}  // namespace
}  // namespace kinetor::media
