// The GIF seam's two ways to add a frame: whole through the writer, or its
// image encoded apart (on any thread) and added with its delay. Both must
// make the same file.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/image_codec.h"

namespace kinetor::platform {
namespace {

struct Frames {
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<GifFrame> frames;
};

// Noise over 256 colours fills the code table many times over; a flat
// patch and a sliver at the far corner are the other extremes.
Frames someFrames() {
  Frames out;
  std::mt19937 random(11);
  out.pixels.emplace_back(320 * 200);
  for (auto& pixel : out.pixels.back()) pixel = static_cast<std::uint8_t>(random());
  out.pixels.emplace_back(40 * 30, 9);
  out.pixels.push_back({1, 2, 3, 1, 2, 3});
  out.frames = {{0, 0, 320, 200, out.pixels[0], -1, 10},
                {100, 50, 40, 30, out.pixels[1], 9, 250},
                {317, 198, 3, 2, out.pixels[2], 1, 0}};
  return out;
}

std::vector<std::uint8_t> gifOf(const std::vector<GifFrame>& frames, bool apart) {
  std::vector<std::uint8_t> gif;
  std::string error;
  std::vector<std::uint8_t> rgb(3 * 256);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  auto writer = openGifWriter(
      [&](std::span<const std::uint8_t> bytes) {
        gif.insert(gif.end(), bytes.begin(), bytes.end());
        return true;
      },
      320, 200, rgb, true, error);
  EXPECT_TRUE(writer) << error;
  if (!writer) return {};
  for (const GifFrame& frame : frames) {
    if (!apart) {
      EXPECT_EQ(writer->addFrame(frame), "");
      continue;
    }
    std::vector<std::uint8_t> image;
    EXPECT_EQ(encodeGifImage(frame, 256, image), "");
    EXPECT_EQ(writer->addImage(image, frame.transparent, frame.delay), "");
  }
  EXPECT_EQ(writer->finish(), "");
  return gif;
}

TEST(GifCodec, AnImageEncodedApartMakesTheSameFileAsTheWholeFrame) {
  const Frames frames = someFrames();
  const std::vector<std::uint8_t> whole = gifOf(frames.frames, false);
  ASSERT_GT(whole.size(), 320u * 200u);
  EXPECT_EQ(gifOf(frames.frames, true), whole);
}

TEST(GifCodec, ImagesEncodeOnSeveralThreadsAtOnce) {
  const Frames frames = someFrames();
  std::vector<std::uint8_t> alone;
  ASSERT_EQ(encodeGifImage(frames.frames[0], 256, alone), "");
  std::vector<std::vector<std::uint8_t>> images(6);
  std::vector<std::thread> threads;
  for (auto& image : images) {
    threads.emplace_back([&] { EXPECT_EQ(encodeGifImage(frames.frames[0], 256, image), ""); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& image : images) EXPECT_EQ(image, alone);
}

}  // namespace
}  // namespace kinetor::platform
