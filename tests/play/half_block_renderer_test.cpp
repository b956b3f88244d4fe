// The half-block pictures, against areas worked out by hand.
#include "play/half_block_renderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kinetor::play {
namespace {

RgbImage imageOf(int width, int height, const std::vector<std::uint32_t>& colours) {
  RgbImage image{width, height, {}};
  for (std::uint32_t c : colours) {
    image.pixels.push_back(static_cast<std::uint8_t>(c >> 16));
    image.pixels.push_back(static_cast<std::uint8_t>(c >> 8));
    image.pixels.push_back(static_cast<std::uint8_t>(c));
  }
  return image;
}

PictureFormat formatOf(int columns, int rows, ColourDepth colours = ColourDepth::TrueColour) {
  return PictureFormat{Graphics{PixelMode::Symbols, colours}, columns, rows, CellSize{}};
}

TEST(HalfBlockRenderer, EachHalfIsTheMeanOfTheAreaItCovers) {
  // 4x4, two cells of one row: each half of a cell is a 2x2 area.
  const RgbImage image = imageOf(4, 4, {0x000000, 0x000000, 0xFF0000, 0xFF0000,  //
                                        0x000000, 0x0000FF, 0xFF0000, 0x00FF00,  //
                                        0x101010, 0x101010, 0xFFFFFF, 0xFFFFFF,  //
                                        0x101010, 0x101010, 0xFFFFFF, 0xFFFFFF});
  HalfBlockRenderer renderer;
  const SymbolPicture picture = renderer.render(image, formatOf(2, 1)).symbols;
  ASSERT_EQ(picture.columns, 2);
  ASSERT_EQ(picture.rows, 1);
  ASSERT_EQ(picture.cells.size(), 2u);
  // (0,0,0)x3 and (0,0,255): blue 63.75, rounded to 64.
  EXPECT_EQ(picture.cells[0], (SymbolCell{U'\u2580', 0x000040, 0x101010}));
  // red x3 and green: red 191.25 -> 191, green 63.75 -> 64.
  EXPECT_EQ(picture.cells[1], (SymbolCell{U'\u2580', 0xBF4000, 0xFFFFFF}));
}

TEST(HalfBlockRenderer, APictureLargerThanTheImageRepeatsItsPixels) {
  const RgbImage image = imageOf(1, 2, {0x123456, 0xABCDEF});
  HalfBlockRenderer renderer;
  const SymbolPicture picture = renderer.render(image, formatOf(3, 2)).symbols;
  ASSERT_EQ(picture.cells.size(), 6u);
  // Four half rows over two pixel rows: the top two show the first.
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(picture.cells[static_cast<std::size_t>(x)], (SymbolCell{U'\u2580', 0x123456, 0x123456}));
    EXPECT_EQ(picture.cells[static_cast<std::size_t>(3 + x)], (SymbolCell{U'\u2580', 0xABCDEF, 0xABCDEF}));
  }
}

TEST(HalfBlockRenderer, SixteenColoursTakeTheNearestConsoleColour) {
  const RgbImage image = imageOf(1, 2, {0xFF0000, 0xF0F0F0});
  HalfBlockRenderer renderer;
  for (ColourDepth depth : {ColourDepth::Colours16, ColourDepth::Colours256}) {
    const SymbolPicture picture = renderer.render(image, formatOf(1, 1, depth)).symbols;
    ASSERT_EQ(picture.cells.size(), 1u);
    EXPECT_EQ(picture.cells[0].foreground, 1) << "red";
    EXPECT_EQ(picture.cells[0].background, 15) << "bright white";
  }
}

}  // namespace
}  // namespace kinetor::play
