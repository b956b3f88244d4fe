/*
 * Checks how a frame of a KX file becomes an RGB image through the palette, and how the cache
 * renders, keeps, places and draws ahead the pictures made from such images. A fake renderer
 * records each image handed to it, so the length of its list tells how often the cache had to
 * render. Its output is plain enough for the expected escape sequences to be written out by hand.
 * The cache tests build the fixture file, the renderer and the cache over both, and set a layout
 * before the first draw.
 */
#include "play/frame_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "kx/timeline.h"
#include "support/kx_fixture.h"

namespace kinetor::play {
namespace {

// Symbols: each cell the letter of its place, in the red of the image's
// first pixel on black; images: "IMG" and that red.
class CountingRenderer final : public PictureRenderer {
 public:
  std::vector<RgbImage> images;
  // The image is recorded before the mode is looked at, so symbol and image pictures count alike.
  Picture render(const RgbImage& image, const PictureFormat& format) override {
    images.push_back(image);
    Picture picture;
    if (format.graphics.pixels != PixelMode::Symbols) {
      picture.image = "IMG" + std::to_string(image.pixels.at(0));
      return picture;
    }
    picture.symbols.columns = format.columns;
    picture.symbols.rows = format.rows;
    // Cells go row by row: 3 columns by 2 rows give a to f, with abc on the first row and def on
    // the second.
    for (int i = 0; i < format.columns * format.rows; ++i) {
      picture.symbols.cells.push_back({static_cast<char32_t>(U'a' + i), image.pixels.at(0) << 16, 0});
    }
    return picture;
  }
};

// The fixture gives chars and the parser takes unsigned bytes, so they are viewed through a cast
// instead of copied. The file is moved out of the read result, which ends here.
kx::KxFile fixtureFile() {
  const std::string bytes = test::KxFixture{}.bytes();  // MEDIUM, 2 screens
  kx::KxReadResult read = kx::parseKxFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return std::move(*read.file);
}

const Graphics kSymbols{PixelMode::Symbols, ColourDepth::TrueColour};

TEST(FrameImage, TakesTheImageOfItsScreenThroughThePalette) {
  const kx::KxFile file = fixtureFile();
  // Frame 5 is image 1 (top right, from x 160) of screen 1.
  const RgbImage image = frameImage(file, 5);
  ASSERT_EQ(image.width, 160);
  ASSERT_EQ(image.height, 100);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{159, 0}, std::pair{7, 99}}) {
    // The image starts at x 160 of its screen, so the fixture is asked at 160 + x while the image
    // is indexed from its own corner. With three bytes to a pixel, (7, 99) lies at (99 * 160 + 7)
    // * 3 = 47541.
    const std::uint8_t index = test::fixturePixel(1, 160 + x, y);
    const std::size_t at = static_cast<std::size_t>((y * 160 + x) * 3);
    // The fixture's palette is 6-bit: colour i is (i % 64, i * 5 % 64, 63 - i % 64), scaled by 255/63.
    EXPECT_EQ(image.pixels[at], (index % 64 * 255 + 31) / 63) << x << "," << y;
    // Adding 31 before dividing by 63 rounds to the nearest: a 6-bit 1 gives 286 / 63 = 4, and 63
    // gives 16096 / 63 = 255.
    EXPECT_EQ(image.pixels[at + 1], (index * 5 % 64 * 255 + 31) / 63);
    EXPECT_EQ(image.pixels[at + 2], ((63 - index % 64) * 255 + 31) / 63);
  }
  // The blank screen is colour 0, (0, 0, 63): blue.
  const RgbImage blank = frameImage(file, kx::kBlankFrame);
  ASSERT_EQ(blank.pixels.size(), 160u * 100u * 3u);
  EXPECT_EQ(blank.pixels[0], 0);
  EXPECT_EQ(blank.pixels[2], 255);
  EXPECT_EQ(blank.pixels.back(), 255);
}

// The string starts empty, so the result is just what this one draw added. No `from` means that
// there is no earlier picture to build on.
std::string drawn(FrameCache& cache, std::optional<int> from, int to) {
  std::string out;
  cache.draw(from, to, out);
  return out;
}

TEST(FrameCache, RendersEachPictureOnceAndPlacesIt) {
  const kx::KxFile file = fixtureFile();
  CountingRenderer renderer;
  FrameCache cache(file, renderer);
  cache.setLayout(kSymbols, Placement{5, 2, 3, 2}, CellSize{});
  const std::string red = std::to_string(frameImage(file, 0).pixels[0]);
  // The placement names the column first and the escape the row first, so column 5, row 2 becomes
  // 2;5. All cells share their colours, which are therefore set once and reset at the end.
  EXPECT_EQ(drawn(cache, std::nullopt, 0), "\x1b[2;5H\x1b[38;2;" + red + ";0;0;48;2;0;0;0mabc\x1b[3;5Hdef\x1b[0m");
  EXPECT_EQ(drawn(cache, 0, 0), "") << "the same picture again costs nothing";
  // Going to frame 1 renders it; coming back to 0 uses the kept picture, which makes two renders
  // in all.
  drawn(cache, 0, 1);
  drawn(cache, 1, 0);
  EXPECT_EQ(renderer.images.size(), 2u);

  // Another size renders again; the same one does not.
  cache.setLayout(kSymbols, Placement{5, 2, 3, 2}, CellSize{});
  drawn(cache, std::nullopt, 0);
  EXPECT_EQ(renderer.images.size(), 2u);
  // A new size makes the kept pictures useless, so frame 0 is gone and the next draw is the third
  // render.
  cache.setLayout(kSymbols, Placement{1, 1, 6, 4}, CellSize{});
  EXPECT_FALSE(cache.has(0));
  EXPECT_EQ(drawn(cache, std::nullopt, 0).substr(0, 6), "\x1b[1;1H");
  EXPECT_EQ(renderer.images.size(), 3u);
}

TEST(FrameCache, ImagePicturesAreOneSequenceAtTheirCorner) {
  const kx::KxFile file = fixtureFile();
  CountingRenderer renderer;
  FrameCache cache(file, renderer);
  cache.setLayout(Graphics{PixelMode::Sixel, ColourDepth::TrueColour}, Placement{4, 3, 3, 2}, CellSize{});
  const std::string red = std::to_string(frameImage(file, 2).pixels[0]);
  EXPECT_EQ(drawn(cache, 1, 2), "\x1b[3;4HIMG" + red);
  // Kitty keeps what it was sent: the picture before is deleted first.
  cache.setLayout(Graphics{PixelMode::Kitty, ColourDepth::TrueColour}, Placement{4, 3, 3, 2}, CellSize{});
  // In kitty's protocol a=d with d=A deletes all pictures, and q=2 keeps the terminal from
  // replying.
  EXPECT_EQ(drawn(cache, 1, 2), "\x1b_Ga=d,d=A,q=2\x1b\\\x1b[3;4HIMG" + red);
}

TEST(FrameCache, DrawsAheadOnlyWhatThePlayShows) {
  const kx::KxFile file = fixtureFile();
  CountingRenderer renderer;
  FrameCache cache(file, renderer);
  cache.setLayout(kSymbols, Placement{1, 1, 2, 1}, CellSize{});
  std::vector<bool> shown(8, false);
  shown[2] = shown[6] = true;
  // The search goes forward from frame 3 and wraps round: 6 comes first, then 2. Each call renders
  // one picture at most, and false says that nothing is left to do.
  EXPECT_TRUE(cache.drawAhead(3, shown));
  EXPECT_TRUE(cache.has(6));
  EXPECT_TRUE(cache.drawAhead(3, shown));
  EXPECT_TRUE(cache.has(2));
  EXPECT_FALSE(cache.drawAhead(3, shown));
  EXPECT_EQ(renderer.images.size(), 2u);
}

TEST(FrameCache, FramesBeyondTheScreensDrawTheBlankScreen) {
  const kx::KxFile file = fixtureFile();
  CountingRenderer renderer;
  FrameCache cache(file, renderer);
  cache.setLayout(kSymbols, Placement{1, 1, 2, 1}, CellSize{});
  // One render for both draws shows that frame 99 shares the blank screen's kept picture instead
  // of getting one of its own.
  EXPECT_EQ(drawn(cache, std::nullopt, 99), drawn(cache, std::nullopt, kx::kBlankFrame));
  EXPECT_EQ(renderer.images.size(), 1u);
}

}  // namespace
}  // namespace kinetor::play
