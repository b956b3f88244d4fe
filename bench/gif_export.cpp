// `kinetor export --gif` against gifsicle -O2, side by side in one run, on the
// WALK example and on a 22-screen SMALL animation (352 images of sprites
// moving over a still background). gifsicle gets the same frames as a plain
// GIF (every frame whole, written here through the same image seam) and
// optimises it; the wall time of each is the median of several runs, from
// fork to reaping. Targets: export within 1.5x of gifsicle's time, and a GIF
// no larger than gifsicle -O2's.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"
#include "media/replacement_output.h"
#include "media/shown_images.h"
#include "platform/image_codec.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;
using kinetor::bench::runChild;

constexpr int kRepetitions = 7;
constexpr double kTimeTarget = 1.5;

// A SMALL screen file: a sky-to-ground background shared by all, and in each
// of the 16 images three sprites at places that move from image to image.
std::string smallScreen(int screen) {
  std::string bytes(10, '\0');
  for (int i = 0; i < 256; ++i) {
    bytes += static_cast<char>(i % 64);
    bytes += static_cast<char>((i * 3) % 64);
    bytes += static_cast<char>(63 - i % 64);
  }
  std::string pixels(64000, '\0');
  for (int image = 0; image < 16; ++image) {
    const int left = image % 4 * 80, top = image / 4 * 50;
    const int t = screen * 16 + image;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) pixels[(top + y) * 320 + left + x] = static_cast<char>(y < 38 ? 100 + y / 3 : 40);
    }
    const int sprites[3][3] = {{(t * 3) % 70, 10 + (t % 7), 200}, {70 - (t * 2) % 70, 20, 210}, {(t * 5) % 72, 40 - t % 9, 220}};
    for (const auto& sprite : sprites) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 12) {
            pixels[(top + sprite[1] + y) * 320 + left + sprite[0] + x] = static_cast<char>(sprite[2] + (x + y) % 4);
          }
        }
      }
    }
  }
  return bytes + pixels;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The frames export --gif writes, each whole and with no transparency: what
// gifsicle starts from.
bool writePlainGif(const fs::path& kxPath, const fs::path& gifPath) {
  std::string error;
  std::optional<kinetor::kx::KxFile> file = kinetor::media::readKxForPlay(kxPath, error);
  if (!file) return false;
  kinetor::media::ReplacementOutput output(gifPath.string());
  kinetor::media::ShownImages images(*file, 1);
  auto writer = kinetor::platform::openGifWriter([&](std::span<const std::uint8_t> b) { return output.write(b); },
                                                 images.width(), images.height(),
                                                 kinetor::media::playPalette(*file), false, error);
  if (!writer) return false;
  kinetor::kx::Duration before;
  while (images.next()) {
    const auto delay = kinetor::kx::roundedTime(images.endsAt(), {}, 100) - kinetor::kx::roundedTime(before, {}, 100);
    before = images.endsAt();
    if (!writer->addFrame({0, 0, images.width(), images.height(), images.pixels(), -1,
                           static_cast<std::uint16_t>(delay)})
             .empty()) {
      return false;
    }
  }
  return writer->finish().empty() && output.commit().empty();
}

}  // namespace

int main() {
  if (std::system("command -v gifsicle >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "gif_export: the gifsicle command is missing (Debian: gifsicle; make bench installs it)\n");
    return 1;
  }
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("gif");
  if (!scratch) return 1;
  const fs::path directory = *scratch;
  kinetor::bench::copyWalkExample(directory);
  std::string script = "Sprites\nSMALL\n";
  for (int s = 0; s < 22; ++s) {
    const std::string name = "SPR" + std::to_string(s + 1);
    write(directory / (name + ".SCI"), smallScreen(s));
    script += name + "\n";
  }
  script += ".\n[";
  for (int frame = 1; frame <= 352; ++frame) script += (frame % 30 == 0 ? "\n" : " ") + std::to_string(frame);
  script += " ]2\n.\n";
  write(directory / "SPRITES.KXS", script);

  const std::string binary = KINETOR_BINARY;
  int status = 0;
  for (const char* name : {"WALK", "SPRITES"}) {
    const std::string base = name;
    if (runChild({binary, "compile", base + ".KXS"}, directory, {}).status != 0 ||
        !writePlainGif(directory / (base + ".KX"), directory / (base + "-plain.gif"))) {
      std::fprintf(stderr, "gif_export: compiling %s or writing its plain GIF failed\n", name);
      status = 1;
      continue;
    }
    std::vector<double> ours, theirs, ratios;
    for (int rep = 0; rep < kRepetitions; ++rep) {
      const auto k = runChild({binary, "export", "--gif", base + ".KX", "out"}, directory, {});
      const auto g = runChild({"/usr/bin/gifsicle", "-O2", base + "-plain.gif", "-o", base + "-O2.gif"}, directory, {});
      if (k.status != 0 || g.status != 0) {
        std::fprintf(stderr, "gif_export: a run failed (export %d, gifsicle %d)\n", k.status, g.status);
        status = 1;
        break;
      }
      ours.push_back(k.seconds);
      theirs.push_back(g.seconds);
      ratios.push_back(k.seconds / g.seconds);
    }
    if (ratios.empty()) continue;
    const auto ourSize = fs::file_size(directory / "out" / (base + ".gif"));
    const auto theirSize = fs::file_size(directory / (base + "-O2.gif"));
    const double ratio = median(ratios);
    std::printf("%s: export --gif %.1f ms, gifsicle -O2 %.1f ms: %.2fx; %ju bytes vs %ju (%.2fx; plain GIF %ju)\n",
                name, median(ours) * 1e3, median(theirs) * 1e3, ratio, static_cast<std::uintmax_t>(ourSize),
                static_cast<std::uintmax_t>(theirSize), double(ourSize) / double(theirSize),
                static_cast<std::uintmax_t>(fs::file_size(directory / (base + "-plain.gif"))));
    if (ratio > kTimeTarget) {
      std::printf("  target missed: export --gif should take at most %.1fx gifsicle's time\n", kTimeTarget);
      status = 1;
    }
    if (ourSize > theirSize) {
      std::printf("  target missed: the GIF should be no larger than gifsicle -O2's\n");
      status = 1;
    }
  }
  if (!std::getenv("KINETOR_BENCH_KEEP")) fs::remove_all(directory);
  return status;
}
