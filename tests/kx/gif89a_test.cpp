// The GIF89a blocks, read back by giflib, a decoder that shares nothing with
// them: the palette, the loop block, each frame's place, pixels, delay and
// transparent index. Random pixels of 256 colours fill the code table many
// times over, so every width of code and every clear is met.
#include "kx/gif89a.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace kinetor::kx {
namespace {

// The source giflib reads from, handed to it as user data. It holds a reference, so the vector
// must outlive the decoder; `at` is the next unread byte.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
};

// giflib calls this whenever it wants more input. The return value is the count delivered, and a
// count below `length` tells giflib that the data has ended.
int readBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  // `at` never passes the size, so the unsigned subtraction cannot wrap; at the end it gives a
  // count of 0.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, count);
  reader->at += count;
  return static_cast<int>(count);
}

TEST(Gif89a, GiflibReadsBackEveryFrame) {
  constexpr int kWidth = 200, kHeight = 100;
  std::vector<std::uint8_t> rgb(3 * 256);
  // Steps of 7 give neighbouring bytes different values, so swapped channels would show: entry 100
  // has red 2100 mod 256 = 52 and blue 2114 mod 256 = 66.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  // The fixed seed gives the same pixels on every run.
  std::mt19937 random(23);
  std::vector<std::uint8_t> noise(kWidth * kHeight);
  for (std::uint8_t& pixel : noise) pixel = static_cast<std::uint8_t>(random());
  const std::vector<std::uint8_t> flat(10 * 4, 5);

  std::vector<std::uint8_t> gif = gifHead(kWidth, kHeight, rgb, true);
  // A control block applies to the image that follows it, so it has to be written first. Here -1
  // asks for no transparent index.
  encodeGifControl(-1, 12, gif);
  encodeGifImage(0, 0, kWidth, kHeight, noise, 256, gif);
  // 65535 is the most the 16-bit delay field holds.
  encodeGifControl(9, 65535, gif);
  encodeGifImage(30, 20, 10, 4, flat, 256, gif);
  gif.push_back(kGifTrailer);

  Reader reader{gif};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, readBytes, &error);
  ASSERT_NE(file, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
  EXPECT_EQ(file->SWidth, kWidth);
  EXPECT_EQ(file->SHeight, kHeight);
  ASSERT_NE(file->SColorMap, nullptr);
  ASSERT_EQ(file->SColorMap->ColorCount, 256);
  EXPECT_EQ(file->SColorMap->Colors[100].Red, rgb[300]);
  EXPECT_EQ(file->SColorMap->Colors[100].Blue, rgb[302]);
  ASSERT_EQ(file->ImageCount, 2);

  const SavedImage& first = file->SavedImages[0];
  EXPECT_EQ(std::vector<std::uint8_t>(first.RasterBits, first.RasterBits + kWidth * kHeight), noise);
  bool loops = false;
  // giflib attaches extensions to the image that comes after them, so the loop block is looked for
  // among the first frame's.
  for (int i = 0; i < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = first.ExtensionBlocks[i];
    // The identifier is 11 bytes with no terminator, so the length is checked before the bytes are
    // compared.
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
      loops = true;
    }
  }
  EXPECT_TRUE(loops);
  GraphicsControlBlock control;
  ASSERT_EQ(DGifSavedExtensionToGCB(file, 0, &control), GIF_OK);
  EXPECT_EQ(control.DelayTime, 12);
  EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);

  const SavedImage& second = file->SavedImages[1];
  EXPECT_EQ(second.ImageDesc.Left, 30);
  EXPECT_EQ(second.ImageDesc.Top, 20);
  EXPECT_EQ(second.ImageDesc.Width, 10);
  EXPECT_EQ(second.ImageDesc.Height, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(second.RasterBits, second.RasterBits + 40), flat);
  ASSERT_EQ(DGifSavedExtensionToGCB(file, 1, &control), GIF_OK);
  EXPECT_EQ(control.DelayTime, 65535);
  EXPECT_EQ(control.TransparentColor, 9);
  // This frees the saved images, which `first` and `second` refer to, so it comes after the last
  // check.
  DGifCloseFile(file, &error);
}

TEST(Gif89a, PaletteSizesArePowersOfTwoFromTwo) {
  for (std::size_t colours : {2, 4, 8, 16, 32, 64, 128, 256}) EXPECT_TRUE(isGifPaletteSize(3 * colours)) << colours;
  // In colours: none, one, three, a length that is no multiple of three, 255, and 512.
  for (std::size_t bytes : {0, 3, 9, 13, 3 * 255, 3 * 512}) EXPECT_FALSE(isGifPaletteSize(bytes)) << bytes;
}

}  // namespace
}  // namespace kinetor::kx
