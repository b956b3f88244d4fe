// Draws the example BALL's eight frames as PNG images, as an author would in
// a paint program: 80x50 RGB pictures of a ball falling onto the grass and
// squashing, in few enough colours that `kinetor import` maps them exactly.
// The build then imports them into BALL.SCI.
//
// usage: make_frames DIR...   (writes BALL1.png to BALL8.png into each DIR)
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "example_output.h"

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 50;
constexpr int kFrames = 8;
constexpr int kGround = 42;  // the first row of grass

struct Rgb {
  std::uint8_t r, g, b;
};

class Picture {
 public:
  Picture() : pixels_(kWidth * kHeight * 3) {}
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    std::uint8_t* p = &pixels_[static_cast<std::size_t>(y * kWidth + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  std::vector<std::uint8_t> pixels_;
};

// Frame f (0 to 7): the ball falls as a parabola and squashes on the grass.
Picture frame(int f) {
  Picture picture;
  for (int y = 0; y < kHeight; ++y) {
    // A sky of twelve bands, lighter towards the horizon, then two greens.
    const Rgb sky{static_cast<std::uint8_t>(60 + y / 4 * 12), static_cast<std::uint8_t>(120 + y / 4 * 8), 232};
    const Rgb grass = (y - kGround) % 3 == 0 ? Rgb{40, 140, 40} : Rgb{56, 168, 56};
    for (int x = 0; x < kWidth; ++x) picture.set(x, y, y < kGround ? sky : grass);
  }
  const double t = f / double(kFrames - 1);
  const double radius = 7;
  const double squash = f == kFrames - 1 ? 0.7 : 1.0;
  const double cy = 8 + (kGround - 8 - radius * squash) * t * t;
  const double cx = 40;
  // The shadow grows as the ball comes down.
  const int shadow = static_cast<int>(3 + 6 * t);
  for (int x = -shadow; x <= shadow; ++x) picture.set(static_cast<int>(cx) + x, kGround, Rgb{24, 90, 24});
  for (int y = -10; y <= 10; ++y) {
    for (int x = -10; x <= 10; ++x) {
      const double dx = x / (radius / squash), dy = y / (radius * squash);
      const double d = dx * dx + dy * dy;
      if (d > 1) continue;
      // Lit from the top left: highlight, body, shade.
      const double light = (x + y) / radius;
      const Rgb colour = d < 0.15 && light < -0.4 ? Rgb{255, 220, 220} : light > 0.5 ? Rgb{150, 20, 30} : Rgb{220, 40, 50};
      picture.set(static_cast<int>(cx) + x, static_cast<int>(std::lround(cy)) + y, colour);
    }
  }
  return picture;
}

bool writePng(const std::filesystem::path& path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels().data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<kinetor::examples::OutputFile> files;
  for (int f = 0; f < kFrames; ++f) {
    files.push_back({"BALL" + std::to_string(f + 1) + ".png",
                     [f](const std::filesystem::path& path) { return writePng(path, frame(f)); }});
  }
  return kinetor::examples::writeIntoEachDirectory(argc, argv, "make_frames", files);
}
