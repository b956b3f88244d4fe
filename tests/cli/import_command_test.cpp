// `kinetor import` in-process on PNGs a test writes with libpng itself: the
// screen file read back byte by byte, and the round trip through `export`.
#include "cli/import_command.h"

#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/kx_commands.h"
#include "support/command_capture.h"
#include "support/png_reading.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using test::Result;
using test::TempDir;

// Runs the import and export commands in-process through test::run and checks their exit status,
// their output and the files they leave. A test fills its own TempDir with PNGs, from writePng
// when libpng can write them and from handMadePalettePng when the palette, transparency and
// indices must disagree, then passes the paths as arguments. readSci cuts the resulting screen
// file into head, palette and pixels, and screenPixel looks up one index, so expectations come
// from the same formulas that drew the input. Two tests also send the screen file through export
// and compare the PNG that comes back. Status 0 means written, 1 a refused file and 64 a usage
// error.
Result import(std::vector<std::string> args) { return test::run(importCommand, std::move(args)); }
// Not named after its command as import is, because export is a C++ keyword.
Result exportKx(std::vector<std::string> args) { return test::run(exportCommand, std::move(args)); }

// Writes a PNG with libpng's simplified writer: `format` PNG_FORMAT_RGB,
// PNG_FORMAT_RGBA, or PNG_FORMAT_RGB_COLORMAP with `colours` entries of
// `colourMap` (8-bit RGB).
void writePng(const fs::path& path, int width, int height, png_uint_32 format, const std::vector<std::uint8_t>& pixels,
              const std::vector<std::uint8_t>& colourMap = {}) {
  // The braces zero the struct, which libpng requires: its opaque pointer must be null before a
  // write starts, and version must be set.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  // Three bytes make one entry. An empty map gives 0, which suits the formats without a colour
  // map.
  image.colormap_entries = static_cast<png_uint_32>(colourMap.size() / 3);
  // The first 0 turns off conversion to 8 bits, as the samples are 8-bit already; the second lets
  // libpng work out the row stride from width and format. A failed ASSERT here returns from this
  // helper, not from the calling test.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0,
                                      colourMap.empty() ? nullptr : colourMap.data()))
      << image.message;
}

// A palette PNG written chunk by chunk, as no encoder would: a PLTE of
// `colours` entries, a tRNS of `transparent` (none when negative), and the
// indices as given, in stored (uncompressed) deflate blocks.
std::string handMadePalettePng(int width, int height, int colours, int transparent, const std::vector<std::uint8_t>& indices) {
  // PNG stores its integers with the high byte first. The casts keep the low 8 bits of each shift
  // and avoid a narrowing error inside the braces.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // The CRC-32 that PNG uses, worked bit by bit from the low end, with the register inverted at
  // the start and at the end.
  const auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
      // Without the cast a char above 0x7F could be negative and would flip the upper 24 bits too.
      c ^= static_cast<std::uint8_t>(byte);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  // The length counts the data alone, while the checksum covers type and data but not the length.
  // An empty IEND thus has length 0 and still carries a checksum of its four letters.
  const auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  std::string raw;
  for (int y = 0; y < height; ++y) {
    // PNG puts a filter byte before each row; 0 means the row is unfiltered. A 160x100 image
    // therefore becomes 161 * 100 = 16100 raw bytes.
    raw += '\0';
    raw.append(indices.begin() + y * width, indices.begin() + (y + 1) * width);
  }
  // The two-byte zlib header. Read as one big-endian number it must be a multiple of 31: 0x7801 =
  // 30721 = 31 * 991.
  std::string deflate = "\x78\x01";
  // Adler-32 of the uncompressed bytes, filter bytes included: a starts at 1 and sums the bytes, b
  // sums the successive values of a, both modulo 65521.
  std::uint32_t a = 1, b = 0;
  for (const char byte : raw) {
    a = (a + static_cast<std::uint8_t>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block gives its length in 16 bits, so longer data is split at 65535 bytes.
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    // The lowest bit marks the last block and the two type bits above it are 0 for stored. A whole
    // byte can be written because a stored block's length starts on a byte boundary.
    deflate += static_cast<char>(at + n == raw.size() ? 1 : 0);
    // The length and its complement, low byte first, unlike PNG's own integers. For n = 16100 =
    // 0x3EE4 the bytes are E4 3E 1B C1.
    deflate += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF), static_cast<char>((~n >> 8) & 0xFF)};
    deflate += raw.substr(at, n);
  }
  // The shift binds tighter than the or, so b is the upper half and a the lower. This checksum is
  // big-endian again.
  deflate += be32(b << 16 | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  // The explicit length 5 is needed because the text holds zero bytes, at which a plain conversion
  // would stop. It gives bit depth 8, colour type 3 (palette), then 0 for compression, filter and
  // interlace.
  png += chunk("IHDR", be32(static_cast<std::uint32_t>(width)) + be32(static_cast<std::uint32_t>(height)) + std::string("\x08\x03\0\0\0", 5));
  png += chunk("PLTE", std::string(static_cast<std::size_t>(3 * colours), '\x40'));
  // The count is not held to the palette's size, so a caller can ask for more entries than there
  // are colours. The entries are 0xFF, fully opaque.
  if (transparent >= 0) png += chunk("tRNS", std::string(static_cast<std::size_t>(transparent), '\xFF'));
  return png + chunk("IDAT", deflate) + chunk("IEND", "");
}

// 6-bit value k shown in 8 bits, as export writes it: k * 255 / 63, rounded.
std::uint8_t exact8(int k) { return static_cast<std::uint8_t>((k * 255 + 31) / 63); }

// An indexed image's pixel: differs per image, row and column.
std::uint8_t indexAt(int image, int x, int y) { return static_cast<std::uint8_t>((x + 2 * y + 40 * image) % 200); }

// 200 colours of exact 6-bit values: colour i is (i % 64, (3 i) % 64, 63 - i % 64).
std::vector<std::uint8_t> exactColourMap(int count = 200) {
  std::vector<std::uint8_t> map;
  for (int i = 0; i < count; ++i) {
    // Entry 70 is (6, 18, 57) before exact8. The values repeat after 64 entries, so entry 64
    // equals entry 0 and 200 entries show 64 different colours: merging equal colours would change
    // the indices and the count that import reports.
    for (int k : {i % 64, (3 * i) % 64, 63 - i % 64}) map.push_back(exact8(k));
  }
  return map;
}

// The three parts of a screen file as raw bytes: 10 of head, 768 of palette (256 entries of three
// 6-bit values) and 64000 pixels, one index each, row by row.
struct Sci {
  std::string head, palette, pixels;
};

Sci readSci(const fs::path& path) {
  const std::string bytes = TempDir::read(path);
  // 10 + 768 + 64000 = 64778. EXPECT is used because ASSERT cannot return from a function that
  // gives back a value.
  EXPECT_EQ(bytes.size(), 64778u) << path;
  if (bytes.size() != 64778u) return {};
  return {bytes.substr(0, 10), bytes.substr(10, 768), bytes.substr(778)};
}

// The cast brings indices above 127 out as 128 to 255 even where char is signed.
std::uint8_t screenPixel(const Sci& sci, int x, int y) { return static_cast<std::uint8_t>(sci.pixels[y * 320 + x]); }

TEST(Import, IndexedMediumImagesKeepTheirIndicesAndRoundTripThroughExport) {
  TempDir dir;
  // No --format is given: the 160x100 size of the images has to select MEDIUM.
  std::vector<std::string> args = {"-o", (dir / "WALK1.SCI").string()};
  for (int image = 0; image < 3; ++image) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) pixels.push_back(indexAt(image, x, y));
    }
    const fs::path png = dir / ("frame" + std::to_string(image) + ".png");
    writePng(png, 160, 100, PNG_FORMAT_RGB_COLORMAP, pixels, exactColourMap());
    args.push_back(png.string());
  }
  Result r = import(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "WALK1.SCI").string() + ": wrote 3 images of 160x100, 200 colours\n");
  const Sci sci = readSci(dir / "WALK1.SCI");
  // The head is ten zero bytes; a later test builds a screen file of its own on the same layout.
  EXPECT_EQ(sci.head, std::string(10, '\0'));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(sci.palette.substr(3 * i, 3), std::string({char(i % 64), char((3 * i) % 64), char(63 - i % 64)})) << i;
  }
  EXPECT_EQ(sci.palette.substr(600), std::string(168, '\0'));  // padded with black
  // Slots: 0 top left, 1 top right, 2 bottom left; the fourth is colour 0.
  EXPECT_EQ(screenPixel(sci, 5, 7), indexAt(0, 5, 7));
  // The slot formulas differ by 40 per image, so a swapped slot shows: at (5, 7) images 0, 1 and 2
  // hold 19, 59 and 99.
  EXPECT_EQ(screenPixel(sci, 160 + 5, 7), indexAt(1, 5, 7));
  EXPECT_EQ(screenPixel(sci, 5, 100 + 7), indexAt(2, 5, 7));
  EXPECT_EQ(screenPixel(sci, 160 + 5, 100 + 7), 0);

  ASSERT_EQ(exportKx({(dir / "WALK1.SCI").string(), (dir / "out").string()}).status, 0);
  // Export names the PNG after the screen file and puts it in the directory given as its second
  // argument.
  const test::Png back = test::readPng(dir / "out" / "WALK1.png");
  ASSERT_TRUE(back.ok);
  // The map holds values that exact8 made, so going from 8 bits to 6 and back must give the same
  // bytes, with no tolerance.
  const std::vector<std::uint8_t> map = exactColourMap();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ((std::vector<int>{back.palette[i].red, back.palette[i].green, back.palette[i].blue}),
              (std::vector<int>{map[3 * i], map[3 * i + 1], map[3 * i + 2]}))
        << i;
  }
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Slots run left to right, then down: (170, 150) is in 1 + 2 * 1 = slot 3, the one without
      // an image, where index 0 is expected.
      const int slot = x / 160 + 2 * (y / 100);
      const int expected = slot < 3 ? indexAt(slot, x % 160, y % 100) : 0;
      // Mismatches are counted and checked once, so a wrong layout gives one failure rather than
      // up to 64000.
      wrong += back.pixels[y * 320 + x] != expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Import, PaletteValuesRoundToSixBits) {
  TempDir dir;
  // 255 -> 63, 128 -> 32 (31.6), 2 -> 0 (0.49), 3 -> 1 (0.74), 130 -> 32 (32.1).
  const std::vector<std::uint8_t> map = {255, 128, 2, 3, 130, 0};
  // Every pixel is index 1, yet entry 0 is checked as well: an indexed image's palette is carried
  // over with its unused entries.
  writePng(dir / "a.png", 320, 200, PNG_FORMAT_RGB_COLORMAP, std::vector<std::uint8_t>(64000, 1), map);
  ASSERT_EQ(import({"-o", (dir / "A.SCI").string(), (dir / "a.png").string()}).status, 0);
  EXPECT_EQ(readSci(dir / "A.SCI").palette.substr(0, 6), std::string({63, 32, 0, 1, 32, 0}));
}

// The colour of image `image`'s pixel: 40 colours of exact 6-bit values.
std::array<std::uint8_t, 3> colourAt(int image, int x, int y) {
  // One 80x50 image spans x / 4 + y / 5 = 0 to 28, that is 29 of the 40 colours. The image number
  // shifts that range, so all 40 are found only by gathering colours across the images.
  const int k = (x / 4 + y / 5 + image) % 40;
  return {exact8(k), exact8(63 - k), exact8((k * 7) % 64)};
}

TEST(Import, RgbSmallImagesAreMappedExactlyAndRoundTripThroughExport) {
  TempDir dir;
  std::vector<std::string> args = {"--format", "small", "-o", (dir / "S.SCI").string()};
  for (int image = 0; image < 16; ++image) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) {
        const auto colour = colourAt(image, x, y);
        pixels.insert(pixels.end(), colour.begin(), colour.end());
      }
    }
    const fs::path png = dir / ("s" + std::to_string(image) + ".png");
    writePng(png, 80, 50, PNG_FORMAT_RGB, pixels);
    args.push_back(png.string());
  }
  Result r = import(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The 40 colours are those of all 16 images together.
  EXPECT_EQ(r.out, (dir / "S.SCI").string() + ": wrote 16 images of 80x50, 40 colours\n");
  // Every slot filled and nothing clear: no black is put before the first colour, (0, 63, 0).
  EXPECT_EQ(readSci(dir / "S.SCI").palette.substr(0, 6), std::string({0, 63, 0, 1, 62, 7}));
  ASSERT_EQ(exportKx({(dir / "S.SCI").string(), (dir / "out").string()}).status, 0);
  const test::Png back = test::readPng(dir / "out" / "S.png");
  ASSERT_TRUE(back.ok);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Import chooses the indices for RGB input, so the colours shown are compared, not the
      // indices.
      const png_color shown = back.palette[back.pixels[y * 320 + x]];
      // Four images to a row: (170, 60) belongs to image 2 + 4 * 1 = 6, at (10, 10) within it.
      const auto colour = colourAt(x / 80 + 4 * (y / 50), x % 80, y % 50);
      wrong += shown.red != colour[0] || shown.green != colour[1] || shown.blue != colour[2];
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Import, TransparentPixelsAndEmptySlotsAreColourZeroWhichIsBlack) {
  TempDir dir;
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 80 * 50; ++i) {
    const bool clear = i % 2 == 0;
    // Clear and opaque pixels share one RGB value, so alpha alone must separate them. The width is
    // even, which makes the even columns clear in every row.
    pixels.insert(pixels.end(), {200, 100, 50, static_cast<std::uint8_t>(clear ? 0 : 255)});
  }
  writePng(dir / "a.png", 80, 50, PNG_FORMAT_RGBA, pixels);
  ASSERT_EQ(import({"-o", (dir / "A.SCI").string(), (dir / "a.png").string()}).status, 0);
  const Sci sci = readSci(dir / "A.SCI");
  // Colour 0 is kept for black, and the image's one visible colour moves to entry 1.
  EXPECT_EQ(sci.palette.substr(0, 6), std::string({0, 0, 0, 49, 25, 12}));  // 49.4, 24.7, 12.4
  EXPECT_EQ(screenPixel(sci, 0, 0), 0);
  EXPECT_EQ(screenPixel(sci, 1, 0), 1);
  EXPECT_EQ(screenPixel(sci, 100, 10), 0);  // the second slot has no image
}

TEST(Import, OntoAGivenPaletteExactWhereItCanNearestElseWithAWarning) {
  TempDir dir;
  dir.write("p.gpl",
            "GIMP Palette\nName: four\nColumns: 4\n# comment\n"
            "  0   0   0\tblack\n255   0   0 red\n  0 255   0\n  0   0 255 blue\n");
  // Red and blue as they are, and a dark red that is in no palette.
  std::vector<std::uint8_t> pixels;
  // Of the 16000 pixels a quarter are red, a quarter blue and half the dark red, which gives the
  // 8000 in the expected warning. Pixels that match an entry exactly are not counted.
  for (int i = 0; i < 160 * 100; ++i) {
    const int kind = i % 4;
    if (kind == 0) pixels.insert(pixels.end(), {255, 0, 0});
    if (kind == 1) pixels.insert(pixels.end(), {0, 0, 255});
    if (kind >= 2) pixels.insert(pixels.end(), {200, 10, 10});
  }
  writePng(dir / "a.png", 160, 100, PNG_FORMAT_RGB, pixels);
  Result r = import({"--palette", (dir / "p.gpl").string(), "-o", (dir / "A.SCI").string(), (dir / "a.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kinetor: warning: " + (dir / "a.png").string() +
                       ": 8000 pixels of colours not in the palette moved to the nearest colour in it\n");
  const Sci sci = readSci(dir / "A.SCI");
  EXPECT_EQ(sci.palette.substr(0, 12), std::string({0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63}));
  // Red is entry 1 and blue entry 3; the dark red (200, 10, 10) goes to red, its nearest entry.
  EXPECT_EQ(std::vector<int>({screenPixel(sci, 0, 0), screenPixel(sci, 1, 0), screenPixel(sci, 2, 0), screenPixel(sci, 3, 0)}),
            std::vector<int>({1, 3, 1, 1}));

  // A screen file's palette and an indexed PNG's serve the same way.
  const std::string sciPalette = std::string(10, '\0') + sci.palette + std::string(64000, '\0');
  dir.write("P.SCI", sciPalette);
  // A 4x1 image is no screen size, which does not matter for a file that gives just its palette.
  writePng(dir / "p.png", 4, 1, PNG_FORMAT_RGB_COLORMAP, {0, 1, 2, 3}, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  for (const char* palette : {"P.SCI", "p.png"}) {
    r = import({"--palette", (dir / palette).string(), "-o", (dir / "B.SCI").string(), (dir / "a.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readSci(dir / "B.SCI").pixels, sci.pixels) << palette;
  }
}

// The nearest entry weighs green 4, blue 3 and red 2: from grey (97, 97, 97)
// entry 3 (red +49) is 2 * 49^2 = 4802 away, entry 2 (green +37) 5476 and
// entry 1 (blue +45) 6075, though entry 2 is the nearest unweighted. Entry 4
// repeats entry 3 and entry 6 repeats entry 5: the lower index is taken.
TEST(Import, OntoAGivenPaletteTheNearestIsWeightedAndARepeatedColourTakesTheLowerIndex) {
  TempDir dir;
  // The order is the same after rounding to six bits: grey is 24 and the raised channels 35, 33
  // and 36, which gives 2 * 12^2 = 288 for entry 3, 324 for entry 2 and 363 for entry 1. Keep that
  // true when changing these numbers.
  dir.write("p.gpl",
            "GIMP Palette\n  0   0   0\n 97  97 142\n 97 134  97\n146  97  97\n146  97  97\n"
            "255   0   0\n255   0   0\n");
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 160 * 100; ++i) {
    // Even pixels need the nearest-colour search; odd ones match entries 5 and 6 exactly and test
    // the tie.
    if (i % 2 == 0) pixels.insert(pixels.end(), {97, 97, 97});
    if (i % 2 == 1) pixels.insert(pixels.end(), {255, 0, 0});
  }
  writePng(dir / "a.png", 160, 100, PNG_FORMAT_RGB, pixels);
  Result r = import({"--palette", (dir / "p.gpl").string(), "-o", (dir / "A.SCI").string(), (dir / "a.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Sci sci = readSci(dir / "A.SCI");
  EXPECT_EQ(std::vector<int>({screenPixel(sci, 0, 0), screenPixel(sci, 1, 0)}), std::vector<int>({3, 5}));
}

// 256 is as many colours as a screen holds: a palette of 256 and an image
// of 256 are taken whole; 257 colours are refused or reduced.
TEST(Import, ExactlyTwoHundredAndFiftySixColoursAreTakenWhole) {
  TempDir dir;
  // i % 64 and i / 64 together identify i, so the 256 colours stay distinct in six bits. Colour 70
  // is (6, 20, 57).
  const auto colour = [](int i) { return std::array<int, 3>{i % 64, i / 64 * 20, 63 - i % 64}; };
  std::string gpl = "GIMP Palette\nName: full\n";
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 256; ++i) {
    for (int k : colour(i)) gpl += std::to_string(exact8(k)) + " ";
    gpl += "colour " + std::to_string(i) + "\n";
  }
  for (int at = 0; at < 320 * 200; ++at) {
    // 7 and 256 share no factor, so the first 256 pixels show every colour once, in an order
    // unlike the palette's.
    for (int k : colour(at * 7 % 256)) pixels.push_back(exact8(k));
  }
  dir.write("full.gpl", gpl);
  // One more entry makes 257, one past the limit.
  dir.write("over.gpl", gpl + "1 2 3\n");
  writePng(dir / "a.png", 320, 200, PNG_FORMAT_RGB, pixels);
  const std::string a = (dir / "a.png").string();

  Result r = import({"--palette", (dir / "full.gpl").string(), "-o", (dir / "P.SCI").string(), a});
  ASSERT_EQ(r.status, 0) << r.err;
  // Every colour of the image is in the palette, so there must be no warning.
  EXPECT_EQ(r.err, "");
  Sci sci = readSci(dir / "P.SCI");
  // The expected indices are 0, 7, 252 and 249: pixel 36 lies just before the sequence first
  // wraps, and 63999 is the last of the screen.
  for (int at : {0, 1, 36, 63999}) EXPECT_EQ(screenPixel(sci, at % 320, at / 320), at * 7 % 256) << at;

  r = import({"--palette", (dir / "over.gpl").string(), "-o", (dir / "Q.SCI").string(), a});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kinetor: " + (dir / "over.gpl").string() + ": has 257 colours, more than the 256 of a screen\n");

  // Without a palette the image's own colours in the order they come.
  r = import({"-o", (dir / "I.SCI").string(), a});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "I.SCI").string() + ": wrote 1 image of 320x200, 256 colours\n");
  sci = readSci(dir / "I.SCI");
  for (int i : {0, 1, 37, 255}) {
    // Entry 37 holds colour 37 * 7 % 256 = 3, the first after the wrap, so a palette sorted by
    // colour or copied from full.gpl would fail.
    const auto c = colour(i * 7 % 256);  // pixel i, the first to show it
    EXPECT_EQ(sci.palette.substr(3 * i, 3), std::string({char(c[0]), char(c[1]), char(c[2])})) << i;
  }
}

TEST(Import, RefusalsSayWhyAndLeaveTheOldScreenFile) {
  TempDir dir;
  // Stands in the output's place for all the cases below; its text must survive each refused
  // import.
  const fs::path old = dir.write("OLD.SCI", "old screen");
  writePng(dir / "medium.png", 160, 100, PNG_FORMAT_RGB, std::vector<std::uint8_t>(160 * 100 * 3, 9));
  writePng(dir / "odd.png", 100, 100, PNG_FORMAT_RGB, std::vector<std::uint8_t>(100 * 100 * 3, 9));
  writePng(dir / "huge.png", 640, 400, PNG_FORMAT_RGB, std::vector<std::uint8_t>(640 * 400 * 3, 9));
  std::vector<std::uint8_t> many;
  // 64 * 64 = 4096 colours, the picture that the reduction test also uses.
  for (int i = 0; i < 320 * 200; ++i) many.insert(many.end(), {exact8(i % 64), exact8(i / 64 % 64), 7});
  writePng(dir / "many.png", 320, 200, PNG_FORMAT_RGB, many);
  dir.write("text.png", "this is not a PNG file");
  dir.write("short.png", "hello");
  const std::string whole = TempDir::read(dir / "medium.png");
  // 8 bytes of signature, 8 of chunk length and type, and 4 for the width: the file stops inside
  // IHDR.
  dir.write("head.png", whole.substr(0, 20));
  // Takes off the 12 bytes of IEND and 8 bytes before them.
  dir.write("cut.png", whole.substr(0, whole.size() - 20));
  // Whole, but a byte of its image data changed: its checksum no longer holds.
  std::string damaged = whole;
  // The offset counts from the type name, so this is 36 bytes past it, clear of length and type.
  // An exclusive or with a nonzero value changes the byte whatever the compressor put there.
  damaged[damaged.find("IDAT") + 40] ^= 0x55;
  dir.write("damaged.png", damaged);
  dir.write("bad.gpl", "JASC-PAL\n");
  dir.write("line.gpl", "GIMP Palette\nName: x\n# a comment\n\n  0 0 0\n 1 2 256\n");
  // Four colours: index 4 is the first beyond them.
  std::vector<std::uint8_t> fourColours(160 * 100, 3);
  dir.write("sound.png", handMadePalettePng(160, 100, 4, 4, fourColours));
  std::vector<std::uint8_t> beyond = fourColours;
  // Two indices are out of range; the expected message names the first in row order, at x 7, y 5,
  // and not the 200 on row 9.
  beyond[5 * 160 + 7] = 4;
  beyond[9 * 160] = 200;
  dir.write("beyond.png", handMadePalettePng(160, 100, 4, -1, beyond));
  dir.write("trns.png", handMadePalettePng(160, 100, 4, 5, fourColours));
  // A 16-bit palette, which no PNG may be.
  std::string wideIndices = handMadePalettePng(160, 100, 4, -1, fourColours);
  // Offset 24 is the bit depth: 8 of signature, 8 of length and type, 8 of width and height.
  wideIndices[24] = 16;
  dir.write("kind.png", wideIndices);
  const std::string m = (dir / "medium.png").string();
  // args follow "-o OLD.SCI" on the command line; error is what the message must begin with after
  // "kinetor: ". A text ending in a newline therefore also fixes where the message ends.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--format", "medium", (dir / "odd.png").string()},
       (dir / "odd.png").string() + ": is 100x100; a MEDIUM image is 160x100 (or a single 320x200 image for the whole screen)"},
      {{"--format", "large", m}, m + ": is 160x100; a LARGE screen is 320x200"},
      {{(dir / "odd.png").string()},
       (dir / "odd.png").string() + ": is 100x100, the size of no image of a screen (320x200, 160x100 or 80x50)"},
      {{m, m, m, m, m}, old.string() + ": MEDIUM takes one to four images of 160x100 (or one of 320x200), not 5"},
      {{(dir / "huge.png").string()}, (dir / "huge.png").string() + ": is 640x400, larger than any screen"},
      {{(dir / "text.png").string()}, (dir / "text.png").string() + ": not a PNG file\n"},
      {{(dir / "short.png").string()}, (dir / "short.png").string() + ": not a PNG file\n"},
      {{(dir / "head.png").string()}, (dir / "head.png").string() + ": is cut short: it ends before its image does\n"},
      {{(dir / "cut.png").string()}, (dir / "cut.png").string() + ": is cut short: it ends before its image does\n"},
      {{(dir / "damaged.png").string()},
       (dir / "damaged.png").string() + ": is a damaged PNG file: its image data cannot be decoded\n"},
      {{(dir / "kind.png").string()}, (dir / "kind.png").string() + ": is a damaged PNG file: its head (IHDR) gives no image\n"},
      {{(dir / "none.png").string()}, (dir / "none.png").string() + ": No such file or directory"},
      {{"--palette", (dir / "bad.gpl").string(), m},
       (dir / "bad.gpl").string() + ": not a GIMP palette: its first line is not \"GIMP Palette\""},
      // Counted as an editor counts them: comments and blank lines too.
      {{(dir / "beyond.png").string()},
       (dir / "beyond.png").string() + ": palette index 4 at (7, 5) is beyond its palette of 4 colours"},
      {{(dir / "trns.png").string()},
       (dir / "trns.png").string() + ": its transparency (tRNS) has 5 entries for a palette of 4 colours: index 4 is beyond it"},
      {{"--palette", (dir / "line.gpl").string(), m},
       (dir / "line.gpl").string() + ": not a GIMP palette: line 6 is not three numbers from 0 to 255"},
      {{"--palette", m, m}, m + ": has no palette: give an indexed PNG, a screen file or a GIMP palette"},
      {{"--palette", (dir / "p.act").string(), m}, (dir / "p.act").string() + ": is no palette file: give a .SCI, .PNG or .gpl file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", old.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = import(args);
    EXPECT_EQ(r.status, 1) << c.error;
    // 9 is the length of "kinetor: ".
    EXPECT_EQ(r.err.substr(0, 9 + c.error.size()), "kinetor: " + c.error);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(TempDir::read(old), "old screen") << c.error;
  }
  // The directory does not exist, and import must report that rather than create it.
  const std::string nowhere = (dir / "none" / "X.SCI").string();
  Result missing = import({"-o", nowhere, m});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kinetor: " + nowhere + ": cannot write: No such file or directory\n");
  // A frame named as the output, by mistake, is no screen file to replace.
  const std::string frame = TempDir::read(m);
  // An output name ending in .png is a usage error, hence 64 and not 1, and the frame must be left
  // untouched.
  Result png = import({"-o", m, (dir / "many.png").string()});
  EXPECT_EQ(png.status, 64);
  EXPECT_EQ(TempDir::read(m), frame);
  const std::string image = (dir / "IMAGE.SCI").string();
  // A PNG under a .SCI name gets past the check of the output's name, so the comparison of output
  // with input has to catch it.
  fs::copy_file(m, image);
  Result r = import({"-o", image, image});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kinetor: " + image + ": is the same file as the image " + image + "; nothing written\n");
  EXPECT_EQ(TempDir::read(image), frame);
  // The 17 are OLD.SCI, the 15 inputs written above and IMAGE.SCI. The count is taken before
  // SOUND.SCI is written; a new input file in this test means raising it.
  const std::size_t files = static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  EXPECT_EQ(files, 17u) << "a temporary was left";
  // At the limit: four colours, four transparency entries, index 3.
  EXPECT_EQ(import({"-o", (dir / "SOUND.SCI").string(), (dir / "sound.png").string()}).status, 0);
}

TEST(Import, ManyColoursAreReducedToOnePalette) {
  // 4096 colours evenly over red and green: 256 entries leave cells of
  // about 4 by 4 values, so no pixel is more than 3 from its colour.
  TempDir dir;
  std::vector<std::uint8_t> many;
  // Blue stays at 7, so the colours lie on a 64 by 64 plane and 4096 / 256 = 16 of them share an
  // entry.
  for (int i = 0; i < 320 * 200; ++i) many.insert(many.end(), {exact8(i % 64), exact8(i / 64 % 64), exact8(7)});
  writePng(dir / "many.png", 320, 200, PNG_FORMAT_RGB, many);
  const fs::path out = dir / "M.SCI";
  for (const char* dither : {"none", "ordered", "diffusion"}) {
    Result r = import({"--dither", dither, "-o", out.string(), (dir / "many.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The path is cut off at the first ": ", leaving the text that is the same for every dither
    // mode.
    EXPECT_EQ(r.out.substr(r.out.find(": ")), ": wrote 1 image of 320x200, 256 colours (reduced from 4096)\n") << dither;
    const Sci sci = readSci(out);
    int worst = 0;
    for (int i = 0; i < 320 * 200; ++i) {
      const int index = static_cast<std::uint8_t>(sci.pixels[i]);
      const int want[3] = {i % 64, i / 64 % 64, 7};
      // The largest difference in a single channel, in six-bit steps, between the entry a pixel
      // got and its own colour.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(static_cast<std::uint8_t>(sci.palette[3 * index + c]) - want[c]));
    }
    // Dithering gives some pixels a colour other than their nearest to even out an area, so it is
    // allowed a wider limit.
    EXPECT_LE(worst, std::string(dither) == "none" ? 3 : 12) << dither;
  }
}

TEST(Import, UsageErrorsGive64) {
  // None of these files exist, and a missing input gives status 1, so 64 also shows that the
  // arguments are judged before a file is opened. Some options depend on the output: --fps and
  // --sheet are refused with .SCI, --palette with .KXS. "dir/.SCI" is refused because nothing
  // stands before the ending.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"a.png"}, {"-o", "A.SCI"}, {"-o", "-", "a.png"}, {"--format", "huge", "-o", "A.SCI", "a.png"}, {"-x", "-o", "A.SCI", "a.png"},
           {"-o", "b.png", "a.png"}, {"-o", "A", "a.png"}, {"-o", "dir/.SCI", "a.png"},
           {"--fps", "12", "-o", "A.SCI", "a.png"}, {"--sheet", "4x4", "-o", "A.SCI", "a.png"},
           {"--palette", "P.SCI", "-o", "A.KXS", "a.png"}, {"--dither", "some", "-o", "A.SCI", "a.png"},
           {"--sheet", "4x4", "--cell", "80x50", "-o", "A.KXS", "a.png"}, {"--frames", "0-3", "-o", "A.KXS", "a.png"},
           {"--fps", "0", "-o", "A.KXS", "a.png"}, {"--delay", "x", "-o", "A.KXS", "a.png"}}) {
    Result r = import(args);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("Try 'kinetor help import' for more."), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kinetor::cli
