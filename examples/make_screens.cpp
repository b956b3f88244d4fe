// Draws the screen files the example scripts name, so that no binary file
// needs to be kept in the repository. Each is a 320x200 image of one byte per
// pixel in the layout KINETOR reads: a 10-byte head (zeros), a 256-colour
// palette of 6-bit DAC values (0 to 63, as VGA takes them), then 64000 pixels.
//
// usage: make_screens DIR...   (writes every screen file into each DIR)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "example_output.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kHeadSize = 10;
constexpr double kPi = 3.14159265358979323846;

// Colour indices of the shared palette.
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kRampFirst = 16;  // 16..255: a hue ramp
constexpr int kRampSize = 240;

using Palette = std::array<std::uint8_t, 768>;

// The sixteen text-mode colours first (so small numbers mean what they mean
// on the console), then a hue ramp for gradients.
Palette makePalette(int tint) {
  Palette palette{};
  constexpr std::uint8_t kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) palette[static_cast<std::size_t>(i * 3 + c)] = kEga[i][c];
  }
  for (int i = 0; i < kRampSize; ++i) {
    const double hue = 2 * kPi * (i + tint) / kRampSize;
    for (int c = 0; c < 3; ++c) {
      const double v = 0.5 + 0.5 * std::cos(hue - c * 2 * kPi / 3);
      palette[static_cast<std::size_t>((kRampFirst + i) * 3 + c)] =
          static_cast<std::uint8_t>(std::lround(v * 63));
    }
  }
  return palette;
}

class Image {
 public:
  Image() : pixels_(kWidth * kHeight, kBlack) {}

  void plot(int x, int y, std::uint8_t colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[static_cast<std::size_t>(y * kWidth + x)] = colour;
  }

  void fill(int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) plot(x, y, colour);
    }
  }

  void fill(int x0, int y0, int x1, int y1, const std::function<std::uint8_t(int, int)>& colourAt) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) plot(x, y, colourAt(x - x0, y - y0));
    }
  }

  // A line `thickness` pixels wide, stepped along its longer axis.
  void line(double x0, double y0, double x1, double y1, int thickness, std::uint8_t colour) {
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2.0, colour);
    }
  }

  void disc(double cx, double cy, double radius, std::uint8_t colour) {
    const int r = static_cast<int>(std::ceil(radius));
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        if (dx * dx + dy * dy <= radius * radius + 0.25) {
          plot(static_cast<int>(std::lround(cx)) + dx, static_cast<int>(std::lround(cy)) + dy, colour);
        }
      }
    }
  }

  void ring(double cx, double cy, double radius, int thickness, std::uint8_t colour) {
    for (int a = 0; a < 360; a += 2) {
      const double t = a * kPi / 180;
      disc(cx + radius * std::cos(t), cy + radius * std::sin(t), thickness / 2.0, colour);
    }
  }

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  std::vector<std::uint8_t> pixels_;
};

// One pose of a walking stick figure in the cell whose top-left corner is
// (x, y), `w` by `h` pixels; `phase` runs from 0 to 1 over a stride. A row of
// dots at the foot of the cell counts the pose, so no two cells look alike.
void drawWalker(Image& image, int x, int y, int w, int h, double phase, int pose) {
  image.fill(x, y, x + w - 1, y + h - 1, [&](int, int row) {
    return static_cast<std::uint8_t>(kRampFirst + 150 + row * 40 / h);  // sky
  });
  const int ground = y + h * 5 / 6;
  image.fill(x, ground, x + w - 1, y + h - 1, std::uint8_t{2});
  const double swing = std::sin(2 * kPi * phase);
  const double unit = h / 12.0;
  const double hipX = x + w / 2.0 + (phase - 0.5) * w / 4;  // drifts forward
  const double leg = 3.6 * unit;
  const double hipY = ground - leg;
  const double neckY = hipY - 2.5 * unit;
  const double arm = 2.2 * unit;
  const double stride = 0.45 * swing;
  image.line(hipX, hipY, hipX + leg * std::sin(stride), hipY + leg * std::cos(stride), 3, kBlack);
  image.line(hipX, hipY, hipX - leg * std::sin(stride), hipY + leg * std::cos(stride), 3, 8);
  image.line(hipX, hipY, hipX, neckY, 3, kBlack);
  image.line(hipX, neckY + unit / 2, hipX - arm * std::sin(stride), neckY + unit / 2 + arm * std::cos(stride), 2,
             kBlack);
  image.line(hipX, neckY + unit / 2, hipX + arm * std::sin(stride), neckY + unit / 2 + arm * std::cos(stride), 2, 8);
  image.disc(hipX, neckY - unit, 0.9 * unit, 14);
  image.ring(hipX, neckY - unit, 0.9 * unit, 2, kBlack);
  for (int dot = 0; dot <= pose; ++dot) image.fill(x + 4 + dot * 6, y + h - 6, x + 7 + dot * 6, y + h - 3, kWhite);
}

// WALK1 and WALK2: eight poses of a stride, four cells (2 x 2) to a screen.
Image walkScreen(int screen) {
  Image image;
  for (int cell = 0; cell < 4; ++cell) {
    const int pose = screen * 4 + cell;
    drawWalker(image, (cell % 2) * kWidth / 2, (cell / 2) * kHeight / 2, kWidth / 2, kHeight / 2, pose / 8.0, pose);
  }
  return image;
}

Image checkerboard(int square, std::uint8_t a, std::uint8_t b) {
  Image image;
  image.fill(0, 0, kWidth - 1, kHeight - 1,
             [&](int x, int y) { return ((x / square + y / square) % 2 == 0) ? a : b; });
  return image;
}

// A diagonal sweep through the hue ramp, with concentric rings on top.
Image gradient() {
  Image image;
  image.fill(0, 0, kWidth - 1, kHeight - 1, [](int x, int y) {
    return static_cast<std::uint8_t>(kRampFirst + (x + y) * (kRampSize - 1) / (kWidth + kHeight - 2));
  });
  for (int r = 15; r < 100; r += 15) image.ring(kWidth / 2.0, kHeight / 2.0, r, 3, kWhite);
  return image;
}

// Sixteen cells (4 x 4) of 80 x 50, each its own colour with its number
// drawn as a bar chart, for the SMALL format.
Image tiles() {
  Image image;
  for (int cell = 0; cell < 16; ++cell) {
    const int x = (cell % 4) * 80;
    const int y = (cell / 4) * 50;
    image.fill(x, y, x + 79, y + 49, static_cast<std::uint8_t>(kRampFirst + cell * 15));
    image.fill(x, y, x + 79, y, kBlack);
    image.fill(x, y, x, y + 49, kBlack);
    for (int bar = 0; bar <= cell; ++bar) {
      const int bx = x + 4 + (bar % 8) * 9;
      const int by = y + 8 + (bar / 8) * 20;
      image.fill(bx, by, bx + 5, by + 14, kWhite);
    }
  }
  return image;
}

bool writeScreenFile(const std::filesystem::path& path, const Palette& palette, const Image& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::array<char, kHeadSize> head{};
  out.write(head.data(), head.size());
  out.write(reinterpret_cast<const char*>(palette.data()), static_cast<std::streamsize>(palette.size()));
  out.write(reinterpret_cast<const char*>(image.pixels().data()),
            static_cast<std::streamsize>(image.pixels().size()));
  return static_cast<bool>(out.flush());
}

// `tint` shifts the hue ramp: the palettes of TILES and CHECK1 differ, which
// PALETTES.KXS shows.
kinetor::examples::OutputFile screenFile(const char* name, std::function<Image()> draw, int tint) {
  return {name, [draw = std::move(draw), tint](const std::filesystem::path& path) {
            return writeScreenFile(path, makePalette(tint), draw());
          }};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<kinetor::examples::OutputFile> files = {
      screenFile("WALK1.SCI", [] { return walkScreen(0); }, 0),
      screenFile("WALK2.SCI", [] { return walkScreen(1); }, 0),
      // One animation's screens share the palette its KX file keeps.
      screenFile("CHECK1.SCI", [] { return checkerboard(20, kWhite, 4); }, 30),
      screenFile("CHECK2.SCI", [] { return checkerboard(8, 1, 14); }, 30),
      screenFile("GRADIENT.SCI", gradient, 30),
      screenFile("TILES.SCI", tiles, 120),
  };
  return kinetor::examples::writeIntoEachDirectory(argc, argv, "make_screens", files);
}
