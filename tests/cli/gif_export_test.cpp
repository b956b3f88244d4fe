// `kinetor export --gif` and `--frames` on KX files built byte by byte: the
// GIF decoded back through giflib and composed frame by frame as a viewer
// does, the PNGs through libpng, the concat list as text.
#include <gif_lib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/kx_commands.h"
#include "support/command_capture.h"
#include "support/kx_fixture.h"
#include "support/png_reading.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using test::KxFixture;
using test::Result;
using test::TempDir;

// Runs the export command in-process on KX files a fixture builds, then checks what lands on disk,
// what is printed and the exit status. GIFs pass through decodeGif, which plays them back onto a
// canvas; the expected pictures come from fixtureImage or squareImage, so both sides meet as
// 0xRRGGBB colours and not as indices, which the exporter renumbers. Frame exports are read back
// as PNGs and list text, with namesIn showing what a folder holds. The signal test forks the real
// binary instead, because a signal would end the test program too.
Result exportKx(std::vector<std::string> args) { return test::run(exportCommand, std::move(args)); }

// A picture as colours, 0xRRGGBB a pixel.
using Colours = std::vector<std::uint32_t>;

// What a viewer shows: the canvas after each frame, and the frame's delay.
struct DecodedGif {
  // Stays false for a file giflib cannot read, one without a global colour table, or a frame with
  // a disposal mode decodeGif does not play. A test asserts it first, since the canvases may then
  // be missing or incomplete.
  bool ok = false;
  int width = 0;
  int height = 0;
  // True for endless repetition, a repeat count of 0. A finite count leaves it false, as does a
  // file with no loop block.
  bool loops = false;
  // Entries in the global table, which GIF sizes in powers of two: 16 colours fit 16 entries, 17
  // would need 32.
  int tableSize = 0;
  std::vector<Colours> canvases;
  std::vector<int> delays;
  // The canvases look the same whether a frame was stored whole or cropped; this tells the two
  // apart.
  std::vector<int> frameAreas;  // width * height stored for each frame
};

// DGifCloseFile takes a second argument for its error, so it cannot be a unique_ptr deleter by
// itself. It also frees the images DGifSlurp read, so what a caller needs has to be copied out
// first.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// One canvas of indices is carried from frame to frame and copied out as colours after each, so
// canvas n shows what frames 0 to n drew together. Indices are looked up in the global table
// alone, so the result holds for files whose frames bring no tables of their own.
DecodedGif decodeGif(const fs::path& path) {
  DecodedGif out;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &error));
  if (!gif || DGifSlurp(gif.get()) == GIF_ERROR) return out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (!gif->SColorMap) return out;
  out.tableSize = gif->SColorMap->ColorCount;
  // 0xFF000000 lies outside 0xRRGGBB, so an index past the table equals no expected colour: the
  // comparison fails, and nothing is read past the table's end.
  auto colourOf = [&](std::uint8_t index) -> std::uint32_t {
    if (index >= gif->SColorMap->ColorCount) return 0xFF000000;  // no such colour
    const GifColorType& c = gif->SColorMap->Colors[index];
    return std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
  };
  // Index 0 shows wherever the first frame leaves a pixel undrawn. The cast comes before the
  // product so that it is computed as size_t.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // giflib keeps the label and the data of an application extension as two neighbouring blocks,
    // so they are read as a pair and the loop stops one short of the end. The data are three
    // bytes: a 1, then the repeat count, where 0 means forever.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1) {
        out.loops = next.Bytes[1] == 0 && next.Bytes[2] == 0;
      }
    }
    GraphicsControlBlock control{};
    // For a frame with no graphics control block, where the call below fails and leaves these
    // defaults. NO_TRANSPARENT_COLOR is -1, which no 8-bit index equals, so such a frame is drawn
    // in full.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), i, &control);
    // Both accepted modes leave the canvas as it stands for the next frame. Restoring the
    // background or the previous picture is not played here, so such a file comes back with ok
    // false.
    if (control.DisposalMode != DISPOSE_DO_NOT && control.DisposalMode != DISPOSAL_UNSPECIFIED) return out;
    const GifImageDesc& desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const std::uint8_t index = image.RasterBits[y * desc.Width + x];
        // x and y count within the stored rectangle; Left and Top move them onto the canvas. Under
        // a transparent pixel the index an earlier frame drew stays.
        if (index != control.TransparentColor) canvas[(desc.Top + y) * out.width + desc.Left + x] = index;
      }
    }
    Colours colours;
    for (std::uint8_t index : canvas) colours.push_back(colourOf(index));
    out.canvases.push_back(colours);
    out.delays.push_back(control.DelayTime);
    out.frameAreas.push_back(desc.Width * desc.Height);
  }
  out.ok = true;
  return out;
}

// A colour of the fixture's 6-bit palette as the GIF holds it: v * 255 / 63.
std::uint32_t fixtureColour(std::uint8_t index) {
  // Built on the first call and kept, as this runs once a pixel: the WALK test alone makes 2 * 80
  // * 16000 = 2,560,000 calls.
  static const std::vector<std::uint8_t> palette = test::fixturePalette();
  std::uint32_t colour = 0;
  // Adding 31, half of 63 rounded down, makes the integer division round to the nearest: 32 gives
  // 8191 / 63 = 130, and 63 gives 16096 / 63 = 255. Red is taken first and shifted twice more,
  // ending in bits 16 to 23.
  for (int c = 0; c < 3; ++c) colour = colour << 8 | (palette[3 * index + c] * 255 + 31) / 63;
  return colour;
}

// Turns fixture indices into colours, so that pictures compare equal whatever order the exporter
// gives its own table.
Colours coloursOf(const std::vector<std::uint8_t>& indices) {
  Colours colours;
  for (std::uint8_t index : indices) colours.push_back(fixtureColour(index));
  return colours;
}

// Image `frame` of the fixture's MEDIUM screens, cut by hand: two images a
// row, two rows, 160x100 each, as colours.
Colours fixtureImage(int frame, int scale = 1) {
  std::vector<std::uint8_t> image;
  // The operators bind from left to right. Frame 6 gives left 6 % 2 * 160 = 0 and top 6 % 4 / 2 *
  // 100 = 100 on screen 6 / 4 = 1: the lower left image of the second screen.
  const int left = frame % 2 * 160;
  const int top = frame % 4 / 2 * 100;
  for (int y = 0; y < 100 * scale; ++y) {
    // Dividing by scale repeats a source pixel: at scale 3, x of 0, 1 and 2 all read column left,
    // and x of 3 moves on to left + 1.
    for (int x = 0; x < 160 * scale; ++x) image.push_back(test::fixturePixel(frame / 4, left + x / scale, top + y / scale));
  }
  return coloursOf(image);
}

// Eight images played ten times make 80 frames of 10 hundredths at the default rate. D50 lengthens
// the picture on view, the last one, and makes no frame of its own: 79 * 10 + 60 = 850, the 8.50 s
// in the message.
TEST(ExportGif, EveryFrameIsTheImageOnViewForItsTimeAndLoopsOnlyWithLoop) {
  TempDir dir;
  const fs::path file = dir.write("WALK.KX", KxFixture{}.bytes());  // [ 1 2 3 4 5 6 7 8 ]10 D50 E
  // The second round exports to the same name, so it also covers replacing an existing GIF, whose
  // loop block must not survive.
  for (bool loop : {true, false}) {
    std::vector<std::string> args = {"--gif", file.string(), (dir / "out").string()};
    if (loop) args.insert(args.begin(), "--loop");
    Result r = exportKx(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, file.string() + ": wrote WALK.gif (80 frames, 8.50 s" + (loop ? ", looping" : "") + ") into " +
                         (dir / "out").string() + "\n");
    const DecodedGif gif = decodeGif(dir / "out" / "WALK.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.loops, loop);
    EXPECT_EQ(gif.width, 160);
    EXPECT_EQ(gif.height, 100);
    ASSERT_EQ(gif.canvases.size(), 80u);
    std::vector<int> delays(80, 10);
    delays.back() = 60;
    EXPECT_EQ(gif.delays, delays);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(gif.canvases[i], fixtureImage(i % 8)) << "frame " << i;
  }
}

std::string movingSquares();
Colours squareImage(int image);

TEST(ExportGif, DelaysCarryTheirRoundingAndABlankScreenComesBeforeTheFirstImage) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = {-3, 5, 0, 0, 1, -3, 3};  // D5 1 1 2 D3
  const fs::path file = dir.write("HOLD.KX", kx.bytes());
  Result r = exportKx({"--gif", "--fps", "3", file.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif gif = decodeGif(dir / "out" / "HOLD.gif");
  ASSERT_TRUE(gif.ok);
  // Ends at 50 ms, 716.7 ms and 1080 ms: 5, 72 and 108 hundredths.
  EXPECT_EQ(gif.delays, (std::vector<int>{5, 67, 36}));
  ASSERT_EQ(gif.canvases.size(), 3u);
  EXPECT_EQ(gif.canvases[0], Colours(160 * 100, fixtureColour(0)));
  EXPECT_EQ(gif.canvases[1], fixtureImage(0));
  EXPECT_EQ(gif.canvases[2], fixtureImage(1));
  EXPECT_FALSE(gif.loops);

  // The blank is colour 0 even when no image shows colour 0's colour.
  KxFixture squares;
  squares.format = 2;  // SMALL
  squares.screenCount = 1;
  squares.screenPixels = {movingSquares()};
  squares.sequence = {-3, 5, 0};  // D5 1
  const fs::path held = dir.write("SQHOLD.KX", squares.bytes());
  r = exportKx({"--gif", held.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif blank = decodeGif(dir / "out" / "SQHOLD.gif");
  ASSERT_TRUE(blank.ok);
  ASSERT_EQ(blank.canvases.size(), 2u);
  EXPECT_EQ(blank.canvases[0], Colours(80 * 50, 0x0000FF));  // (0, 0, 63)
  EXPECT_EQ(blank.canvases[1], squareImage(0));
}

TEST(ExportGif, ScaleRepeatsEachPixel) {
  TempDir dir;
  KxFixture kx;
  // Words count images from 0: 5 is the upper right image of the second screen and 2 the lower
  // left of the first, so the screen, the column and the row are each seen away from 0 under
  // scaling.
  kx.sequence = {5, 2};
  const fs::path file = dir.write("BIG.KX", kx.bytes());
  Result r = exportKx({"--gif", "--scale=3", file.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif gif = decodeGif(dir / "out" / "BIG.gif");
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.width, 480);
  EXPECT_EQ(gif.height, 300);
  ASSERT_EQ(gif.canvases.size(), 2u);
  EXPECT_EQ(gif.canvases[0], fixtureImage(5, 3));
  EXPECT_EQ(gif.canvases[1], fixtureImage(2, 3));
}

// SMALL screens of colour 7 where image i holds one 6x6 square of colour
// i + 1, at a place of its own: each frame changes two squares only.
std::string movingSquares() {
  std::string pixels(64000, '\7');
  for (int image = 0; image < 16; ++image) {
    // An image is 80x50, four to a row. The offsets inside it grow by 4 and 2 an image, up to 60
    // and 30, so a square ends by column 66 and row 36 and stays within its own image. Image 5 has
    // left 80 + 20 and top 50 + 10.
    const int left = image % 4 * 80 + 4 * image % 70;
    const int top = image / 4 * 50 + 2 * image % 40;
    for (int y = top; y < top + 6; ++y) {
      // Image 6 writes colour 7, the ground itself, and so looks empty. It still differs from
      // images 5 and 7, whose squares show.
      for (int x = left; x < left + 6; ++x) pixels[y * 320 + x] = static_cast<char>(image + 1);
    }
  }
  return pixels;
}

// Cuts one image out of the screen the fixture is given: image 5 starts at row 50, column 80.
Colours squareImage(int image) {
  const std::string screen = movingSquares();
  std::vector<std::uint8_t> out;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 80; ++x) out.push_back(static_cast<std::uint8_t>(screen[(image / 4 * 50 + y) * 320 + image % 4 * 80 + x]));
  }
  return coloursOf(out);
}

TEST(ExportGif, OnlyWhatChangedIsStoredAndIdenticalPicturesMakeOneFrame) {
  TempDir dir;
  KxFixture kx;
  kx.format = 2;  // SMALL
  kx.screenCount = 1;
  kx.screenPixels = {movingSquares()};
  // Frames 1 and 2 of a second screen copy are the same picture as 17 and 18.
  kx.sequence = {-1, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -2};
  const fs::path file = dir.write("SQUARES.KX", kx.bytes());
  Result r = exportKx({"--gif", "--loop", file.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif gif = decodeGif(dir / "out" / "SQUARES.gif");
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.canvases.size(), 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(gif.canvases[i], squareImage(i % 16)) << "frame " << i;
  EXPECT_EQ(gif.tableSize, 16);  // the colours shown, 1 to 16 (the ground is 7), and no more
  // The first frame has no picture before it to differ from, so it is stored whole.
  EXPECT_EQ(gif.frameAreas[0], 80 * 50);
  // The square moves by 4 and 2 from one image to the next, so 10x8 pixels cover both places. The
  // widest step is the restart of the loop, from the last image to the first: 66x36 = 2376 pixels,
  // still below the bound of 8000 / 3 = 2666.
  for (int i = 1; i < 48; ++i) EXPECT_LT(gif.frameAreas[i], 80 * 50 * 2 / 3) << "frame " << i;
  // For 48 frames this is under 125 bytes a frame, with the header and colour table counted in.
  EXPECT_LT(fs::file_size(dir / "out" / "SQUARES.gif"), 6000u);

  // The copy keeps SMALL, 16 images a screen. With two equal screens, words 0 and 16 show one
  // picture, and 17 and 1 another. The numbers differ, so merging has to go by the pixels; four
  // words of 10 hundredths become two frames of 20.
  KxFixture twice = kx;
  twice.screenCount = 2;
  twice.screenPixels = {movingSquares(), movingSquares()};
  twice.sequence = {0, 16, 17, 1};  // 1, 17 (the same as 1), 18, 2 (the same as 18)
  const fs::path same = dir.write("SAME.KX", twice.bytes());
  r = exportKx({"--gif", same.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif merged = decodeGif(dir / "out" / "SAME.gif");
  ASSERT_TRUE(merged.ok);
  EXPECT_EQ(merged.delays, (std::vector<int>{20, 20}));
  ASSERT_EQ(merged.canvases.size(), 2u);
  EXPECT_EQ(merged.canvases[1], squareImage(1));
}

// A GIF holds a delay in 16 bits, at most 65535 hundredths. Image 1 stays for 10 + 20 * 6500 =
// 130010, which is split into 65535 and 64475, and the canvas of the second part must still show
// image 1.
TEST(ExportGif, AHoldPastTheGifsLongestDelayGoesOnInMoreFrames) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = {0, -1, 20, -3, 6500, -2, 1};  // 1300 s of hold, then frame 2
  const fs::path file = dir.write("LONG.KX", kx.bytes());
  Result r = exportKx({"--gif", file.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const DecodedGif gif = decodeGif(dir / "out" / "LONG.gif");
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.delays, (std::vector<int>{65535, 64475, 10}));
  ASSERT_EQ(gif.canvases.size(), 3u);
  EXPECT_EQ(gif.canvases[1], fixtureImage(0));
  EXPECT_EQ(gif.canvases[2], fixtureImage(1));
}

TEST(ExportGif, WarnsOfShortFramesAndSkippedWordsOnceEach) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = {0, 9, 1, 12, -2, 2, -5};
  const fs::path file = dir.write("FAST.KX", kx.bytes());
  Result r = exportKx({"--gif", "--fps", "100", file.string(), (dir / "out").string()});
  EXPECT_EQ(r.status, 0);
  const std::string name = "kinetor: " + file.string() + ": warning: ";
  EXPECT_EQ(r.err, name + "2 words skipped (an image beyond the screens, first at word 1)\n" + name +
                       "1 word skipped (a loop end with no loop open, first at word 4)\n" + name +
                       "1 word skipped (a negative word that is no command, first at word 6)\n" + name +
                       "3 frames are shown for less than 20 ms; web browsers show such frames for 100 ms (try a "
                       "lower --fps or a longer --tick)\n");
  const DecodedGif gif = decodeGif(dir / "out" / "FAST.gif");
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.delays, (std::vector<int>{1, 1, 1}));

  // At 50 frames a second each frame is 20 ms: no browser lengthens it.
  r = exportKx({"--gif", "--fps", "50", file.string(), (dir / "out").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, name + "2 words skipped (an image beyond the screens, first at word 1)\n" + name +
                       "1 word skipped (a loop end with no loop open, first at word 4)\n" + name +
                       "1 word skipped (a negative word that is no command, first at word 6)\n");
  const DecodedGif fifty = decodeGif(dir / "out" / "FAST.gif");
  ASSERT_TRUE(fifty.ok);
  EXPECT_EQ(fifty.delays, (std::vector<int>{2, 2, 2}));
}

TEST(ExportGif, RefusalsLeaveTheOldGifAsItWas) {
  TempDir dir;
  const fs::path out = dir.makeDirectory("out");
  const fs::path old = dir.write("out/WALK.gif", "old GIF");
  dir.write("out/EMPTY.gif", "old GIF");
  dir.write("out/JUNK.gif", "old GIF");
  const fs::path walk = dir.write("WALK.KX", KxFixture{}.bytes());
  KxFixture empty;
  empty.sequence = {-3, 0, -4, 0};
  const fs::path nothing = dir.write("EMPTY.KX", empty.bytes());
  const fs::path junk = dir.write("JUNK.KX", "not a KX file at all, but long enough for a head of 47 bytes");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--max-frames", "79", walk.string()},
       walk.string() + ": the play shows 80 frames, more than the 79 --max-frames allows; no GIF written "
                       "(shorten the loops, or raise --max-frames)"},
      {{nothing.string()}, nothing.string() + ": the sequence shows no image; no GIF written"},
      {{junk.string()}, junk.string() + ": not a KX file: the first byte is 0x6E, not 0x02"},
      {{(dir / "NONE.KX").string()}, (dir / "NONE.KX").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--gif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(out.string());
    Result r = exportKx(args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.err, "kinetor: " + c.error + "\n");
    EXPECT_EQ(r.out, "");
  }
  for (const char* name : {"WALK.gif", "EMPTY.gif", "JUNK.gif"}) EXPECT_EQ(TempDir::read(out / name), "old GIF") << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3) << "a temporary was left";
  // Exactly as many images as --max-frames allows is no refusal.
  Result full = exportKx({"--gif", "--max-frames", "80", walk.string(), out.string()});
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(decodeGif(out / "WALK.gif").canvases.size(), 80u);

  const fs::path notDirectory = dir.write("FILE", "x");
  Result r = exportKx({"--gif", walk.string(), notDirectory.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kinetor: " + notDirectory.string() + ": not a directory\n");
}

TEST(ExportGif, UsageErrorsGive64) {
  const std::vector<std::vector<std::string>> cases = {
      {"--gif", "--frames", "A.KX", "DIR"}, {"--frames", "--loop", "A.KX", "DIR"}, {"--gif", "--fps", "0", "A.KX", "DIR"},
      {"--gif", "--scale", "9", "A.KX", "DIR"}, {"--gif", "--tick=x", "A.KX", "DIR"}, {"--gif", "--script", "A.KX", "DIR"},
      {"--loop", "A.KX", "DIR"}, {"--gif", "A.SCI", "DIR"}, {"--gif", "A.KX"}, {"--gif", "--max-frames", "0", "A.KX", "DIR"},
      // -o names the output of one KX file: a GIF's name ends in .gif.
      {"--gif", "-o", "A.png", "A.KX"}, {"--gif", "-o", "out/", "A.KX"}, {"--gif", "-o", ".gif", "A.KX"},
      {"--gif", "-o", "A.gif", "A.KX", "B.KX"}, {"--frames", "-o", "DIR", "A.KX", "DIR"}, {"-o", "A.gif", "A.KX"},
      {"--gif", "-o", "-", "A.KX"},
      {"--gif", "--jobs", "0", "A.KX", "DIR"}, {"--frames", "--jobs=257", "A.KX", "DIR"}, {"--jobs", "2", "A.KX", "DIR"},
  };
  for (const auto& args : cases) {
    Result r = exportKx(args);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("\nTry 'kinetor help export' for more.\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(exportKx({"--gif", "--fps", "0", "A.KX", "DIR"}).err,
            "kinetor export: --fps wants a whole number from 1 to 1000, not '0'\n"
            "usage: kinetor export [OPTION]... FILE.KX|FILE.SCI... DIR\n"
            "Try 'kinetor help export' for more.\n");
  EXPECT_EQ(exportKx({"--frames", "--jobs=257", "A.KX", "DIR"}).err,
            "kinetor export: --jobs wants a whole number from 1 to 256, not '257'\n"
            "usage: kinetor export [OPTION]... FILE.KX|FILE.SCI... DIR\n"
            "Try 'kinetor help export' for more.\n");
}

// The frames are encoded on as many threads as asked for and written in
// order: the bytes never depend on how many. The play has every kind of
// frame: a blank one first, whole and changed rectangles with and without
// transparency, pictures repeated, a hold split past the GIF's longest
// delay, and more frames than the threads hold in flight.
TEST(ExportPlay, TheSameBytesWhateverTheNumberOfThreads) {
  TempDir dir;
  KxFixture kx;
  kx.format = 2;  // SMALL
  kx.screenCount = 1;
  kx.screenPixels = {movingSquares()};
  kx.sequence = {-3, 5, -1, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, -2, -3, 6600, 3, 0};
  const fs::path file = dir.write("MIX.KX", kx.bytes());
  std::map<std::string, std::string> first;
  for (const char* jobs : {"1", "3", "8"}) {
    SCOPED_TRACE(jobs);
    const fs::path out = dir / ("out" + std::string(jobs));
    for (const char* mode : {"--gif", "--frames"}) {
      Result r = exportKx({mode, "--scale", "2", "--jobs", jobs, file.string(), out.string()});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
      files[entry.path().filename().string()] = TempDir::read(entry.path());
    }
    // The GIF, the list and 51 frames: the blank, 16 a loop (the repeated
    // last image is one frame) and the two after the hold.
    EXPECT_EQ(files.size(), 2u + 1u + 3 * 16u + 2u);
    if (first.empty()) {
      first = files;
    } else {
      EXPECT_TRUE(files == first) << "other bytes from --jobs " << jobs;
    }
  }
}

// Every name in `folder`, hidden ones too.
std::set<std::string> namesIn(const fs::path& folder) {
  // Listing the entries also shows a link whose target is gone, which fs::exists would report as
  // absent.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// -o names the one output in place of DIR: the GIF itself, in any folder
// and letter case of .gif, or the frames' folder.
TEST(ExportGif, OutputNamesTheGifOrTheFramesFolder) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = {0, 1, -4};
  const fs::path file = dir.write("WALK.KX", kx.bytes());
  fs::create_directory(dir / "sub");
  Result gif = exportKx({"--gif", "-o", (dir / "sub" / "walking.GIF").string(), file.string()});
  ASSERT_EQ(gif.status, 0) << gif.err;
  EXPECT_EQ(gif.out, file.string() + ": wrote walking.GIF (2 frames, 0.20 s) into " + (dir / "sub").string() + "\n");
  const DecodedGif decoded = decodeGif(dir / "sub" / "walking.GIF");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.canvases, (std::vector<Colours>{fixtureImage(0), fixtureImage(1)}));
  EXPECT_EQ(namesIn(dir / "sub"), (std::set<std::string>{"walking.GIF"}));

  // Beside where the command runs when the name has no folder.
  const test::ScopedWorkingDirectory inside(dir.path());
  ASSERT_EQ(exportKx({"--gif", "-o", "here.gif", "WALK.KX"}).status, 0);
  EXPECT_TRUE(fs::exists(dir / "here.gif"));

  Result frames = exportKx({"--frames", "-o", "stills", "WALK.KX"});
  ASSERT_EQ(frames.status, 0) << frames.err;
  EXPECT_EQ(namesIn(dir / "stills"), (std::set<std::string>{"WALK-0001.png", "WALK-0002.png", "WALK-frames.txt"}));
}

// [ 1 1 2 ]2 D7 E: four frames, PLAY-0001.png to PLAY-0004.png.
fs::path playFixture(const TempDir& dir) {
  // The doubled word 0 joins into one picture, so six image words make four files. D7 adds 70 ms
  // to the last: 600 + 70 ms is the 0.67 s at the default rate, 2000 + 70 ms the 2.07 s at 3 a
  // second.
  KxFixture kx;
  kx.sequence = {-1, 2, 0, 0, 1, -2, -3, 7, -4};
  return dir.write("PLAY.KX", kx.bytes());
}

TEST(ExportFrames, ShownImagesInPlayOrderWithAConcatListOfTheirDurations) {
  TempDir dir;
  const fs::path file = playFixture(dir);
  Result r = exportKx({"--frames", "--fps", "3", file.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file.string() + ": wrote PLAY-0001.png to PLAY-0004.png and PLAY-frames.txt (2.07 s) into " +
                       (dir / "out").string() + "\n");
  // Ends at 666.7, 1000, 1666.7 and 2070 ms.
  EXPECT_EQ(TempDir::read(dir / "out" / "PLAY-frames.txt"),
            "ffconcat version 1.0\n"
            "file 'PLAY-0001.png'\nduration 0.667\n"
            "file 'PLAY-0002.png'\nduration 0.333\n"
            "file 'PLAY-0003.png'\nduration 0.667\n"
            "file 'PLAY-0004.png'\nduration 0.403\n"
            "file 'PLAY-0004.png'\n");
  // At 20 frames a second: 100, 50, 100 and 50 + 70 ms.
  ASSERT_EQ(exportKx({"--frames", "--fps", "20", file.string(), (dir / "fast").string()}).status, 0);
  EXPECT_EQ(TempDir::read(dir / "fast" / "PLAY-frames.txt"),
            "ffconcat version 1.0\n"
            "file 'PLAY-0001.png'\nduration 0.100\n"
            "file 'PLAY-0002.png'\nduration 0.050\n"
            "file 'PLAY-0003.png'\nduration 0.100\n"
            "file 'PLAY-0004.png'\nduration 0.120\n"
            "file 'PLAY-0004.png'\n");
  const int frames[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    const test::Png png = test::readPng(dir / "out" / ("PLAY-000" + std::to_string(i + 1) + ".png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 160u);
    EXPECT_EQ(png.height, 100u);
    EXPECT_EQ(coloursOf(png.pixels), fixtureImage(frames[i])) << i;  // the file's own indices
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "PLAY-0005.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 5) << "a temporary was left";
}

// The obstacle sits at the third frame, while the first two names could have been replaced; their
// old text shows that a late failure leaves no trace at the earlier names. Frame 5 would go after
// a successful run, so here it must stay.
TEST(ExportFrames, AFailurePartWayLeavesTheOldFramesAndAddsNothing) {
  TempDir dir;
  const fs::path file = playFixture(dir);
  const fs::path out = dir.makeDirectory("out");
  dir.write("out/PLAY-0001.png", "old frame 1");
  dir.write("out/PLAY-0002.png", "old frame 2");
  dir.write("out/PLAY-0005.png", "old frame 5");  // of a longer play
  dir.write("out/PLAY-frames.txt", "old list");
  // The file inside makes PLAY-0003.png a folder that is not empty, which renaming a file onto it
  // cannot replace.
  dir.write("out/PLAY-0003.png/inside", "kept");  // a folder at the third frame's name
  Result r = exportKx({"--frames", file.string(), out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kinetor: " + file.string() + ": cannot write: " + (out / "PLAY-0003.png").string() +
                       ": is a directory; nothing written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(TempDir::read(out / "PLAY-0001.png"), "old frame 1");
  EXPECT_EQ(TempDir::read(out / "PLAY-0002.png"), "old frame 2");
  EXPECT_EQ(TempDir::read(out / "PLAY-frames.txt"), "old list");
  EXPECT_EQ(TempDir::read(out / "PLAY-0003.png" / "inside"), "kept");
  EXPECT_EQ(TempDir::read(out / "PLAY-0005.png"), "old frame 5");
  EXPECT_EQ(namesIn(out), (std::set<std::string>{"PLAY-0001.png", "PLAY-0002.png", "PLAY-0003.png", "PLAY-0005.png",
                                                 "PLAY-frames.txt"}));
}

// Frames past the new last one, which a longer play left, go with the
// commit, up to the first number missing; a folder, other names and frames
// after a gap are not a part of that set.
TEST(ExportFrames, TheLaterFramesOfALongerPlayAreRemoved) {
  TempDir dir;
  const fs::path file = playFixture(dir);
  const fs::path out = dir.makeDirectory("out");
  for (const char* name : {"PLAY-0003.png", "PLAY-0005.png", "PLAY-0006.png", "PLAY-frames.txt"}) {
    dir.write("out/" + std::string(name), "old");
  }
  // The target does not exist, yet the name counts as taken: the link is removed and the set runs
  // on to 7. Going by the target would have ended it at 6.
  fs::create_symlink(dir / "missing", out / "PLAY-0007.png");
  dir.write("out/PLAY-0009.png", "after a gap");
  dir.write("out/PLAY-0005.txt", "not a frame");
  dir.write("out/OTHER-0005.png", "another play's");
  Result r = exportKx({"--frames", file.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file.string() + ": wrote PLAY-0001.png to PLAY-0004.png and PLAY-frames.txt (0.67 s) into " +
                       out.string() + "; removed the earlier PLAY-0005.png to PLAY-0007.png\n");
  EXPECT_EQ(namesIn(out), (std::set<std::string>{"PLAY-0001.png", "PLAY-0002.png", "PLAY-0003.png", "PLAY-0004.png",
                                                 "PLAY-frames.txt", "PLAY-0009.png", "PLAY-0005.txt",
                                                 "OTHER-0005.png"}));
  // This name is present before and after the run, so its content has to show that it was
  // replaced.
  EXPECT_NE(TempDir::read(out / "PLAY-0003.png"), "old");

  // One left over is named alone; a folder ends the set.
  dir.write("out/PLAY-0005.png", "old");
  dir.makeDirectory("out/PLAY-0006.png");
  r = exportKx({"--frames", file.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find("; ")), "; removed the earlier PLAY-0005.png\n");
  EXPECT_TRUE(fs::is_directory(out / "PLAY-0006.png"));
  EXPECT_FALSE(fs::exists(out / "PLAY-0005.png"));
}

TEST(ExportFrames, AFullDiskLeavesTheOldFramesAndAddsNothing) {
  TempDir dir;
  const fs::path file = playFixture(dir);
  // Mounted before the old files are written, since a mount hides what its folder held. Where
  // mounting is refused, the test skips ahead of those writes.
  test::SmallDisk disk(dir / "disk", "16k");  // four pages, two of them taken by the old files
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  dir.write("disk/PLAY-0001.png", "old frame 1");
  dir.write("disk/PLAY-frames.txt", "old list");
  // Four frames of 1280x800 take more than the disk holds.
  Result r = exportKx({"--frames", "--scale", "8", file.string(), (dir / "disk").string()});
  EXPECT_EQ(r.status, 1);
  // The reason before the semicolon is left open; the promise after it is pinned and then checked
  // against the folder.
  EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::read(dir / "disk" / "PLAY-0001.png"), "old frame 1");
  EXPECT_EQ(TempDir::read(dir / "disk" / "PLAY-frames.txt"), "old list");
  EXPECT_EQ(namesIn(dir / "disk"), (std::set<std::string>{"PLAY-0001.png", "PLAY-frames.txt"}));
}

TEST(ExportFrames, ALinkAtAFrameNameIsReplacedNotFollowed) {
  TempDir dir;
  const fs::path file = playFixture(dir);
  const fs::path out = dir.makeDirectory("out");
  // Opening PLAY-0002.png for writing would go through the link and change this file. Its
  // unchanged text, with plain files where the links stood, shows that the names themselves were
  // replaced.
  const fs::path victim = dir.write("victim", "not a frame");
  fs::create_symlink(victim, out / "PLAY-0002.png");
  fs::create_symlink(victim, out / "PLAY-frames.txt");
  Result r = exportKx({"--frames", file.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TempDir::read(victim), "not a frame");
  EXPECT_FALSE(fs::is_symlink(out / "PLAY-0002.png"));
  EXPECT_FALSE(fs::is_symlink(out / "PLAY-frames.txt"));
  const test::Png png = test::readPng(out / "PLAY-0002.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(coloursOf(png.pixels), fixtureImage(1));
  EXPECT_EQ(TempDir::read(out / "PLAY-frames.txt").rfind("ffconcat version 1.0\n", 0), 0u);
}

// The first number after "kinetor-" is the process a folder belongs to. Process numbers on Linux
// stay far below 999999999, while number 1 runs as long as the system does. Both folders hold a
// file of the same name, so that number is what tells them apart.
TEST(ExportFrames, TheFolderOfAKilledRunIsClearedAndALiveOnesKept) {
  TempDir dir;
  const fs::path file = playFixture(dir);
  const fs::path out = dir.makeDirectory("out");
  // No process has so high a number; this one runs.
  const std::string dead = ".PLAY-frames.txt.kinetor-999999999-1-1";
  const std::string live = ".PLAY-frames.txt.kinetor-1-1-1";
  dir.write("out/" + dead + "/PLAY-0001.png", "half a frame");
  dir.write("out/" + live + "/PLAY-0001.png", "another run's frame");
  Result r = exportKx({"--frames", file.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(namesIn(out), (std::set<std::string>{live, "PLAY-0001.png", "PLAY-0002.png", "PLAY-0003.png",
                                                 "PLAY-0004.png", "PLAY-frames.txt"}));
}

// What a killed --frames run left goes with the next export of any form into
// that folder, of any file: not only the next --frames run of its own.
TEST(Export, EveryFormClearsTheFolderAKilledRunLeftForAnyFile) {
  for (const std::vector<std::string>& form : {std::vector<std::string>{"--frames"}, {}, {"--gif"}}) {
    SCOPED_TRACE(form.empty() ? "PNGs" : form.front());
    TempDir dir;
    const fs::path file = playFixture(dir);
    const fs::path out = dir.makeDirectory("out");
    const std::string deadOther = ".OTHER-frames.txt.kinetor-999999999-1-1";
    const std::string live = ".OTHER-frames.txt.kinetor-1-1-1";
    const std::string notOurs = ".OTHER-frames.txt.kinetor-999999999-1-1-1";
    for (const std::string& folder : {deadOther, live, notOurs}) dir.write("out/" + folder + "/OTHER-0001.png", "a frame");
    std::vector<std::string> arguments = form;
    arguments.push_back(file.string());
    arguments.push_back(out.string());
    Result r = exportKx(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> hidden;
    for (const std::string& name : namesIn(out)) {
      if (name.front() == '.') hidden.insert(name);
    }
    EXPECT_EQ(hidden, (std::set<std::string>{live, notOurs}));
  }
}

// A signal the program can catch, coming while the frames are written,
// leaves the folder as it was: the older frames and list untouched, no
// hidden folder; the program still ends by that signal.
TEST(ExportFrames, ASignalWhileTheFramesAreWrittenLeavesTheFolderAsItWas) {
  TempDir dir;
  KxFixture kx;
  // 3200 frames, each unlike the one before: seconds of writing.
  kx.sequence = {-3, 10, -1, 400, 0, 1, 2, 3, 4, 5, 6, 7, -2, -4};
  const std::string input = dir.write("PLAY.KX", kx.bytes()).string();
  // Each signal gets a folder of its own, so leftovers of one run cannot upset the check of the
  // next.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path out = dir.makeDirectory("out" + std::to_string(signal));
    const std::map<std::string, std::string> before = {{"PLAY-0001.png", "old frame 1"},
                                                       {"PLAY-0002.png", "old frame 2"},
                                                       {"PLAY-frames.txt", "old list"},
                                                       {"NOTES.TXT", "the author's"}};
    for (const auto& [name, text] : before) dir.write((out.filename() / name).string(), text);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // As from an interactive shell: none of them ignored or blocked, and no
      // core file from SIGQUIT.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // An ignored signal stays ignored across exec: with the tests started under nohup, the
      // export would otherwise not end by SIGHUP.
      for (const int each : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::signal(each, SIG_DFL);
      const struct rlimit noCore {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      execl(KINETOR_BINARY, KINETOR_BINARY, "export", "-q", "--frames", input.c_str(), out.c_str(),
            static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Signalled once the hidden folder holds its first frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool writing = false;
    int status = 0;
    // Polls until the frame appears, 20 s have passed or the child has ended; with WNOHANG,
    // waitpid returns 0 while it still runs. A failed exec exits with 127 and so leaves the loop
    // with writing false.
    while (!writing && std::chrono::steady_clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) == 0) {
      for (const std::string& name : namesIn(out)) {
        if (name.starts_with(".PLAY-frames.txt.kinetor-") && fs::exists(out / name / "PLAY-0001.png")) writing = true;
      }
      if (!writing) ::usleep(1000);
    }
    ::kill(pid, writing ? signal : SIGKILL);
    ::waitpid(pid, &status, 0);
    // Asserted after the kill and the wait, so a failure leaves no export running. If no frame was
    // seen, SIGKILL replaces the signal under test, as it cannot be caught and the wait is sure to
    // end.
    ASSERT_TRUE(writing) << "the export never started writing frames, or ended first";
    // WIFSIGNALED is false after a normal exit, so tidying up and then returning a status would
    // not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    std::set<std::string> names;
    for (const auto& [name, text] : before) {
      names.insert(name);
      EXPECT_EQ(TempDir::read(out / name), text) << name;
    }
    EXPECT_EQ(namesIn(out), names);
  }
}

// Nothing can be escaped inside single quotes in an ffconcat file. The quote in the name therefore
// closes them, stands alone behind a backslash and opens them again.
TEST(ExportFrames, AQuoteInTheNameIsEscapedForFfmpeg) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = {0};
  const fs::path file = dir.write("it's.KX", kx.bytes());
  Result r = exportKx({"--frames", file.string(), (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(TempDir::read(dir / "out" / "it's-frames.txt"),
            "ffconcat version 1.0\nfile 'it'\\''s-0001.png'\nduration 0.100\nfile 'it'\\''s-0001.png'\n");
}

}  // namespace
}  // namespace kinetor::cli
