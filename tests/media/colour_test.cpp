// The quantiser, the palette mapping and the shared palette, on hand-worked
// colour sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "media/colour_quantiser.h"
#include "media/dither.h"
#include "media/shared_palette.h"

namespace kinetor::media {
namespace {

RgbaImage flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  return image;
}

TEST(Quantiser, FewColoursComeBackThemselves) {
  ColourHistogram h;
  h.add(255, 0, 0);
  h.add(0, 0, 255);
  h.add(0, 0, 255);
  const std::vector<Rgb6> palette = quantiseColours(h, 2);
  ASSERT_EQ(palette.size(), 2u);
  EXPECT_EQ(std::set<std::uint32_t>({ColourHistogram::keyOf(palette[0]), ColourHistogram::keyOf(palette[1])}),
            std::set<std::uint32_t>({ColourHistogram::keyOf({63, 0, 0}), ColourHistogram::keyOf({0, 0, 63})}));
  EXPECT_TRUE(quantiseColours(ColourHistogram(), 16).empty());
}

TEST(Quantiser, TwoClustersGiveTheirMeans) {
  // Dark reds 0..3 and light blues 60..63 in 6-bit steps (values 4v in 8
  // bits round to v): two entries, each its cluster's mean, 1.5 rounded to 2
  // and 61.5 to 62.
  ColourHistogram h;
  for (int v = 0; v < 4; ++v) {
    h.add(static_cast<std::uint8_t>(v * 255 / 63), 0, 0);
    h.add(0, 0, static_cast<std::uint8_t>((60 + v) * 255 / 63));
  }
  const std::vector<Rgb6> palette = quantiseColours(h, 2);
  ASSERT_EQ(palette.size(), 2u);
  const std::set<std::uint32_t> got{ColourHistogram::keyOf(palette[0]), ColourHistogram::keyOf(palette[1])};
  EXPECT_EQ(got, std::set<std::uint32_t>({ColourHistogram::keyOf({2, 0, 0}), ColourHistogram::keyOf({0, 0, 62})}));
}

TEST(Quantiser, ManyColoursFitTheLimitAndRepeatByteForByte) {
  ColourHistogram h;
  for (int r = 0; r < 256; r += 4)
    for (int g = 0; g < 256; g += 8)
      for (int b = 0; b < 256; b += 16) h.add(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
  for (int limit : {1, 255, 256}) {
    const std::vector<Rgb6> palette = quantiseColours(h, limit);
    EXPECT_LE(static_cast<int>(palette.size()), limit);
    EXPECT_GE(static_cast<int>(palette.size()), limit * 9 / 10) << limit;
    EXPECT_EQ(palette, quantiseColours(h, limit));
  }
}

// Boxes cut along the axes are not the best palette: refined, it is one that
// a further step of moving each entry to the mean of the colours nearest it
// (worked out here by plain distance) hardly improves.
TEST(Quantiser, AnotherRefiningStepGainsAlmostNothing) {
  ColourHistogram h;
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0xFF; };
  // Three blobs stretched along diagonals, where a cut along an axis splits badly.
  for (int i = 0; i < 3000; ++i) {
    const int blob = i % 3;
    const int t = static_cast<int>(next() % 120), n = static_cast<int>(next() % 24);
    const int base[3][3] = {{20, 40, 60}, {120, 30, 200}, {200, 180, 20}};
    const int along[3][3] = {{1, 1, 0}, {0, 1, -1}, {-1, 0, 1}};
    std::uint8_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(std::clamp(base[blob][k] + along[blob][k] * t + n, 0, 255));
    h.add(c[0], c[1], c[2]);
  }
  using Entries = std::vector<std::array<double, 3>>;
  // The histogram's squared error on `entries`, and the means of the colours nearest each.
  const auto step = [&h](const Entries& entries, Entries& means) {
    std::vector<std::array<double, 4>> sums(entries.size(), {0, 0, 0, 0});
    double error = 0;
    for (std::uint32_t key : h.distinct()) {
      const Rgb6 p = ColourHistogram::colourOf(key);
      std::size_t best = 0;
      double bestDistance = 1e18;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const double dr = entries[e][0] - p.r, dg = entries[e][1] - p.g, db = entries[e][2] - p.b;
        if (dr * dr + dg * dg + db * db < bestDistance) bestDistance = dr * dr + dg * dg + db * db, best = e;
      }
      const double n = h.count(key);
      error += n * bestDistance;
      sums[best][0] += n * p.r, sums[best][1] += n * p.g, sums[best][2] += n * p.b, sums[best][3] += n;
    }
    means = entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (sums[e][3] > 0) means[e] = {sums[e][0] / sums[e][3], sums[e][1] / sums[e][3], sums[e][2] / sums[e][3]};
    }
    return error;
  };
  const std::vector<Rgb6> palette = quantiseColours(h, 12);
  ASSERT_EQ(palette.size(), 12u);
  Entries entries, means, unused;
  for (const Rgb6& c : palette) entries.push_back({double(c.r), double(c.g), double(c.b)});
  const double error = step(entries, means);
  const double stepped = step(means, unused);
  // Rounding the entries to 6 bits leaves about 1.5 % to gain; boxes alone leave 4 %.
  EXPECT_GT(stepped / error, 0.975) << error << " then " << stepped;
}

TEST(Mapping, NoDitherTakesTheNearestAndSkipsTheReservedEntry) {
  PaletteMapper mapper({{0, 0, 0}, {63, 63, 63}, {10, 10, 10}}, 1);
  RgbaImage image(4, 1);
  const std::uint8_t px[4][4] = {{0, 0, 0, 255}, {250, 250, 250, 255}, {30, 30, 30, 255}, {0, 0, 0, 0}};
  for (int x = 0; x < 4; ++x) std::copy(px[x], px[x] + 4, image.at(x, 0));
  // Black goes to entry 2 (10 is 40 in 8 bits), not the reserved 0.
  EXPECT_EQ(mapper.map(image, Dither::None), (std::vector<std::uint8_t>{2, 1, 2, 0}));
}

TEST(Mapping, DitheringMixesTwoEntriesInTheShareTheColourLies) {
  // A flat grey between black and white: the share of white pixels is the
  // grey's level, 64/255 and 128/255, within a few per cent.
  struct Case {
    Dither dither;
    std::uint8_t grey;
    double whiteShare;
  };
  for (const Case& c : {Case{Dither::Diffusion, 64, 0.25}, Case{Dither::Diffusion, 128, 0.5},
                        Case{Dither::Ordered, 128, 0.5}, Case{Dither::None, 100, 0.0}}) {
    PaletteMapper mapper({{0, 0, 0}, {63, 63, 63}}, 0);
    const std::vector<std::uint8_t> out = mapper.map(flat(64, 64, c.grey, c.grey, c.grey), c.dither);
    const double share = static_cast<double>(std::count(out.begin(), out.end(), 1)) / out.size();
    EXPECT_NEAR(share, c.whiteShare, 0.04) << ditherName(c.dither) << " " << int(c.grey);
  }
}

// Diffusion hands on the whole of each pixel's error: over a flat area the
// mean of what is shown is the colour asked for, within a level (a 6-bit
// step is four).
TEST(Mapping, DiffusionKeepsTheMeanOfAFlatArea) {
  PaletteMapper mapper({{0, 0, 0}, {63, 63, 63}}, 0);
  for (std::uint8_t grey : {32, 64, 100, 200}) {
    const std::vector<std::uint8_t> out = mapper.map(flat(128, 128, grey, grey, grey), Dither::Diffusion);
    const double mean = 255.0 * static_cast<double>(std::count(out.begin(), out.end(), 1)) / out.size();
    EXPECT_NEAR(mean, grey, 1.0) << int(grey);
  }
}

TEST(Mapping, OrderedDitherNeedsASpreadTheEntriesCanMeet) {
  // Near the midpoint of two far entries an 8x8 pattern gives both; its
  // amplitude follows the entries' distance.
  PaletteMapper mapper({{20, 20, 20}, {40, 40, 40}}, 0);
  const std::vector<std::uint8_t> out = mapper.map(flat(8, 8, 121, 121, 121), Dither::Ordered);
  EXPECT_GT(std::count(out.begin(), out.end(), 0), 16);
  EXPECT_GT(std::count(out.begin(), out.end(), 1), 16);
}

TEST(SharedPalette, ChoosesItsWayFromTheImages) {
  const RgbaImage red = flat(2, 2, 255, 0, 0), blue = flat(2, 2, 0, 0, 255);
  const RgbaImage hole = [] {
    RgbaImage i = flat(2, 2, 0, 255, 0);
    i.at(1, 1)[3] = 0;
    return i;
  }();
  // Exact colours in the order they come; entry 0 black only when kept.
  SharedPalette exact = buildSharedPalette({{&red, nullptr, nullptr}, {&blue, nullptr, nullptr}}, false, Dither::None);
  EXPECT_EQ(exact.way, PaletteWay::ExactColours);
  EXPECT_EQ(exact.entries, 2);
  EXPECT_EQ((std::vector<int>(exact.values.begin(), exact.values.begin() + 6)), (std::vector<int>{63, 0, 0, 0, 0, 63}));
  EXPECT_EQ(exact.pixels[1], (std::vector<std::uint8_t>{1, 1, 1, 1}));

  SharedPalette reserved = buildSharedPalette({{&red, nullptr, nullptr}, {&hole, nullptr, nullptr}}, false, Dither::None);
  EXPECT_EQ(reserved.entries, 3);
  EXPECT_EQ((std::vector<int>(reserved.values.begin(), reserved.values.begin() + 9)),
            (std::vector<int>{0, 0, 0, 63, 0, 0, 0, 63, 0}));
  EXPECT_EQ(reserved.pixels[1], (std::vector<std::uint8_t>{2, 2, 2, 0}));

  // Indexed images of one palette keep their indices, duplicates included.
  auto rgb = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 255, 0, 0});
  const std::vector<std::uint8_t> indices{2, 1, 2, 0};
  RgbaImage shown = flat(2, 2, 255, 0, 0);
  for (int c = 0; c < 3; ++c) shown.at(1, 1)[c] = 0;
  SharedPalette kept = buildSharedPalette({{&shown, &indices, rgb}}, true, Dither::None);
  EXPECT_EQ(kept.way, PaletteWay::KeptIndices);
  EXPECT_EQ(kept.pixels[0], indices);
  EXPECT_EQ(kept.entries, 3);
}

TEST(SharedPalette, ManyColoursAreQuantisedAroundAReservedBlack) {
  RgbaImage image(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = static_cast<std::uint8_t>(8 * x), p[1] = static_cast<std::uint8_t>(8 * y), p[2] = 200, p[3] = 255;
    }
  image.at(0, 0)[3] = 0;
  const SharedPalette palette = buildSharedPalette({{&image, nullptr, nullptr}}, false, Dither::None);
  EXPECT_EQ(palette.way, PaletteWay::Quantised);
  EXPECT_EQ(palette.sourceColours, 1024 - 1);
  EXPECT_LE(palette.entries, 256);
  EXPECT_EQ(palette.values[0] + palette.values[1] + palette.values[2], 0);
  const std::vector<std::uint8_t>& px = palette.pixels[0];
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0), 1);
}

}  // namespace
}  // namespace kinetor::media
