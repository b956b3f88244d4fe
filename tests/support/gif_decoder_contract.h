// What readGif, the platform's GIF decoder, gives for GIFs built here byte
// by byte: every block's place, indices (interlacing undone), local table,
// transparent index, disposal and delay, the loop block, and its refusals.
// Included by one test file of each platform's suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "support/gif_bytes.h"

namespace kinetor::test {

// gifBytes copies this table in unchecked, after a header that promises four colours, so it must
// stay exactly 12 bytes; another length would shift everything behind it.
inline const std::vector<std::uint8_t> kGlobalTable{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST(GifDecoder, GivesEachBlockAsStored) {
  // The last block is interlaced: its five rows go into the file in the order 0, 4, 2, 1, 3, while
  // the spec lists them top to bottom. The third has the largest delay a 16-bit word holds.
  const std::vector<GifBlockSpec> blocks = {
      {0, 0, 6, 4, {0, 1, 2, 3, 0, 1, 1, 2, 3, 0, 1, 2, 2, 3, 0, 1, 2, 3, 3, 0, 1, 2, 3, 0}, {}, -1, 1, 7},
      {2, 1, 3, 2, {1, 0, 1, 0, 1, 0}, {10, 20, 30, 40, 50, 60}, 1, 2, 0},
      {4, 3, 2, 1, {3, 2}, {}, -1, 3, 65535},
      {0, 0, 6, 5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0, 1, 2, 3, 0, 1}, {}, 2, 1, 20,
       true},
  };
  const platform::GifReadResult read = platform::readGif(gifBytes(6, 5, kGlobalTable, 0, blocks), 4096, 100);
  ASSERT_TRUE(read.gif) << read.error;
  const platform::GifFile& gif = *read.gif;
  EXPECT_EQ(gif.width, 6);
  EXPECT_EQ(gif.height, 5);
  EXPECT_EQ(gif.globalPalette, kGlobalTable);
  EXPECT_EQ(gif.loopCount, 0);
  // Stops the test on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(gif.blocks.size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const platform::GifBlock& got = gif.blocks[i];
    const GifBlockSpec& want = blocks[i];
    EXPECT_EQ((std::vector<int>{got.x, got.y, got.width, got.height}), (std::vector<int>{want.x, want.y, want.width, want.height})) << i;
    EXPECT_EQ(got.indices, want.indices) << i;
    EXPECT_EQ(got.localPalette, want.localTable) << i;
    EXPECT_EQ(got.transparent, want.transparent) << i;
    EXPECT_EQ(got.disposal, want.disposal) << i;
    EXPECT_EQ(got.delayCentiseconds, want.delay) << i;
  }
  // With nullopt no loop block is written at all, unlike the 0 above, which writes one holding a
  // zero count.
  const platform::GifReadResult once = platform::readGif(gifBytes(6, 5, kGlobalTable, std::nullopt, {blocks[0]}), 4096, 100);
  ASSERT_TRUE(once.gif) << once.error;
  EXPECT_FALSE(once.gif->loopCount);
}

TEST(GifDecoder, RefusesWhatIsNoGifOrTooLarge) {
  const std::vector<GifBlockSpec> two = {{0, 0, 2, 2, {0, 1, 2, 3}, {}, -1, 1, 0}, {0, 0, 2, 2, {3, 2, 1, 0}, {}, -1, 1, 0}};
  const std::vector<std::uint8_t> whole = gifBytes(2, 2, kGlobalTable, 0, two);
  struct Case {
    std::vector<std::uint8_t> bytes;
    int maxSide;
    std::size_t maxBlocks;
    std::string error;  // its start
  };
  // Cutting 8 bytes takes the trailer, the block terminator and six of the last image's seven data
  // bytes, so its length byte promises more than follows. In the 300x2 case only the screen is too
  // wide; its blocks are still 2x2.
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, 4096, 10, "not a GIF file"},
      {std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 8)), 4096, 10, "is damaged"},
      {gifBytes(300, 2, kGlobalTable, 0, two), 256, 10, "is a GIF of 300x2, larger than 256 pixels either way"},
      {whole, 4096, 1, "has more than 1 frames"},
  };
  for (const Case& c : cases) {
    const platform::GifReadResult read = platform::readGif(c.bytes, c.maxSide, c.maxBlocks);
    EXPECT_FALSE(read.gif) << c.error;
    // Compares only the start, so a message may go on with details; an empty or shorter one fails
    // here.
    EXPECT_EQ(read.error.substr(0, c.error.size()), c.error);
  }
}

}  // namespace kinetor::test
