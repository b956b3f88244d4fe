// Composing a GIF's image blocks as a viewer shows them, on a canvas of 4x2
// with a palette of four colours, each frame written out by hand.
#include <gtest/gtest.h>

#include "media/gif_composition.h"

namespace kinetor::media {
namespace {

// Palette: 0 red, 1 green, 2 blue, 3 white; '.' is a transparent pixel.
const std::vector<std::uint8_t> kGlobal{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// Writes an image as one letter a pixel with '/' between rows, so a 4x2 canvas is nine characters
// and a failed comparison shows both frames readably.
std::string picture(const RgbaImage& image) {
  std::string text;
  for (int y = 0; y < image.height; ++y) {
    if (y) text += '/';
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.at(x, y);
      // The order of the tests matters: alpha comes first, because a transparent pixel's colour
      // does not count, and white comes before red, which it would also match.
      text += p[3] == 0                 ? '.'
              : p[0] && p[1] && p[2]   ? 'W'
              : p[0]                   ? 'R'
              : p[1]                   ? 'G'
              : p[2]                   ? 'B'
                                       : 'K';
    }
  }
  return text;
}

// The disposal codes as GIF numbers them.
constexpr int kKeep = 1, kBackground = 2, kPrevious = 3;

// `indices` runs row by row and needs one entry for each pixel of the rectangle, including those
// that overhang the canvas. The defaults are keep, no transparent index and 10 centiseconds.
platform::GifBlock block(PixelRect r, std::vector<std::uint8_t> indices, int disposal = kKeep, int transparent = -1,
                         int delay = 10) {
  // The values are matched to the fields by position. The empty braces are the local palette,
  // which leaves the block to the global one.
  return {r.x, r.y, r.width, r.height, std::move(indices), {}, transparent, disposal, delay};
}

// `frames` holds one picture for each block: the canvas once that block is drawn, before its own
// disposal takes effect.
struct Case {
  const char* name;
  std::vector<platform::GifBlock> blocks;
  std::vector<std::string> frames;
};

TEST(GifComposition, FramesAsAViewerShowsThem) {
  // Disposal shows only in the following frame. In the background case the green 2x2 is shown,
  // then cleared to '.', not back to red, before the blue pixel is drawn. In the previous case the
  // white row gives way to red again.
  const std::vector<Case> cases = {
      {"a full frame, then a smaller one over it",
       {block({0, 0, 4, 2}, {0, 0, 0, 0, 0, 0, 0, 0}), block({1, 1, 2, 1}, {1, 2})},
       {"RRRR/RRRR", "RRRR/RGBR"}},
      {"the first frame smaller than the canvas leaves the rest transparent",
       {block({2, 0, 2, 2}, {3, 3, 3, 3})},
       {"..WW/..WW"}},
      {"transparent pixels leave what is below",
       {block({0, 0, 4, 2}, {0, 0, 0, 0, 0, 0, 0, 0}), block({0, 0, 4, 1}, {1, 2, 1, 2}, kKeep, 2)},
       {"RRRR/RRRR", "GRGR/RRRR"}},
      {"disposal to background clears the frame's rectangle to transparent",
       {block({0, 0, 4, 2}, {0, 0, 0, 0, 0, 0, 0, 0}), block({0, 0, 2, 2}, {1, 1, 1, 1}, kBackground),
        block({3, 0, 1, 1}, {2})},
       {"RRRR/RRRR", "GGRR/GGRR", "..RB/..RR"}},
      {"disposal to previous restores the canvas before the frame",
       {block({0, 0, 4, 2}, {0, 0, 0, 0, 0, 0, 0, 0}), block({0, 0, 4, 1}, {3, 3, 3, 3}, kPrevious),
        block({0, 1, 1, 1}, {2})},
       {"RRRR/RRRR", "WWWW/RRRR", "RRRR/BRRR"}},
      {"a block overhanging the canvas is cut at its edge",
       {block({3, 1, 2, 2}, {1, 2, 3, 3})},
       {"..../...G"}},
      {"an index past the table shows black",
       {block({0, 0, 1, 1}, {9})},
       {"K.../...."}},
  };
  for (const Case& c : cases) {
    platform::GifFile gif{4, 2, kGlobal, std::nullopt, c.blocks};
    std::vector<std::string> got;
    // Comparing the whole list also checks the number of frames.
    for (const ComposedFrame& f : composeGif(gif)) got.push_back(picture(f.image));
    EXPECT_EQ(got, c.frames) << c.name;
  }
}

// Both blocks use index 0. The first finds blue in its own table and the second red in the global
// one; a table carried over would give "BB".
TEST(GifComposition, ALocalTableServesItsBlockOnly) {
  platform::GifBlock local = block({0, 0, 1, 1}, {0});
  local.localPalette = {0, 0, 255};
  platform::GifFile gif{2, 1, kGlobal, std::nullopt, {local, block({1, 0, 1, 1}, {0})}};
  const std::vector<ComposedFrame> frames = composeGif(gif);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(picture(frames[1].image), "BR");
}

TEST(GifComposition, ShortDelaysCountAsBrowsersShowThem) {
  // Delays of 0 and 1 become 100 ms, while from 2 on these rows are simply multiplied by ten. The
  // largest result, 655350, needs more than 16 bits.
  const std::pair<int, int> rows[] = {{0, 100}, {1, 100}, {2, 20}, {10, 100}, {65535, 655350}};
  for (auto [centiseconds, ms] : rows) EXPECT_EQ(gifDelayMs(centiseconds), ms) << centiseconds;
}

}  // namespace
}  // namespace kinetor::media
