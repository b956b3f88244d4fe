// `kinetor export --gif` against gifsicle -O2, side by side in one run, on the
// WALK example and on a 22-screen SMALL animation (352 images of sprites
// moving over a still background). gifsicle gets the same frames as a plain
// GIF (every frame whole, written here through the same image seam) and
// optimises it; the wall time of each is the median of several runs, from
// fork to reaping. Targets: export within 1.5x of gifsicle's time, and a GIF
// no larger than gifsicle -O2's.
//
// Then a long play: WALK's eight images looped 250 times (2,000 frames) at
// --scale 4, exported on one thread and on four, against gifsicle -O2 on the
// same animation unoptimised (`gifsicle --unoptimize` of export's own GIF,
// every frame whole). Targets: four threads within 0.5x of gifsicle's time
// and of one thread's, the same bytes from both, and a GIF no larger than
// gifsicle's. KINETOR_BENCH_BASELINE names another kinetor binary (an
// earlier build) to time beside them, on its default threads; one thread
// should take no longer than it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  kinetor::media::ShownImages images(*file);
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

constexpr int kLongRepetitions = 3;
constexpr double kLongTarget = 0.5;

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(x), {}) == std::string(std::istreambuf_iterator<char>(y), {});
}

int longPlay(const fs::path& directory, const std::string& binary) {
  write(directory / "WALKLONG.KXS", "Walking man, long\nMEDIUM\nWALK1\nWALK2\n.\n[ 1 2 3 4 5 6 7 8 ]250\n.\n");
  const auto exportOn = [&](const std::string& program, const char* jobs, const char* out) {
    std::vector<std::string> argv = {program, "export", "--gif", "--scale", "4", "WALKLONG.KX", out};
    if (jobs) argv.insert(argv.begin() + 3, {"--jobs", jobs});
    return runChild(argv, directory, {});
  };
  if (runChild({binary, "compile", "WALKLONG.KXS"}, directory, {}).status != 0 ||
      exportOn(binary, "1", "long1").status != 0 ||
      runChild({"/usr/bin/gifsicle", "--unoptimize", "long1/WALKLONG.gif", "-o", "WALKLONG-plain.gif"}, directory, {})
              .status != 0) {
    std::fprintf(stderr, "gif_export: the long play could not be made\n");
    return 1;
  }
  const char* baseline = std::getenv("KINETOR_BENCH_BASELINE");
  std::vector<double> one, four, theirs, before;
  for (int rep = 0; rep < kLongRepetitions; ++rep) {
    const auto a = exportOn(binary, "1", "long1");
    const auto b = exportOn(binary, "4", "long4");
    const auto g = runChild({"/usr/bin/gifsicle", "-O2", "WALKLONG-plain.gif", "-o", "WALKLONG-O2.gif"}, directory, {});
    if (a.status != 0 || b.status != 0 || g.status != 0) {
      std::fprintf(stderr, "gif_export: a long run failed (--jobs 1 %d, --jobs 4 %d, gifsicle %d)\n", a.status,
                   b.status, g.status);
      return 1;
    }
    one.push_back(a.seconds);
    four.push_back(b.seconds);
    theirs.push_back(g.seconds);
    if (baseline) {
      const auto c = exportOn(baseline, nullptr, "long0");
      if (c.status != 0) {
        std::fprintf(stderr, "gif_export: the baseline %s failed (%d)\n", baseline, c.status);
        return 1;
      }
      before.push_back(c.seconds);
    }
  }
  const double t1 = median(one), t4 = median(four), tg = median(theirs);
  const auto ourSize = fs::file_size(directory / "long4" / "WALKLONG.gif");
  const auto theirSize = fs::file_size(directory / "WALKLONG-O2.gif");
  std::printf("WALKLONG (2000 frames, --scale 4): --jobs 1 %.2f s, --jobs 4 %.2f s, gifsicle -O2 %.2f s; "
              "--jobs 4 %.2fx gifsicle, %.2fx --jobs 1; --jobs 1 %.2fx gifsicle\n",
              t1, t4, tg, t4 / tg, t4 / t1, t1 / tg);
  std::printf("  %ju bytes vs gifsicle's %ju (%.2fx; unoptimised %ju)\n", static_cast<std::uintmax_t>(ourSize),
              static_cast<std::uintmax_t>(theirSize), double(ourSize) / double(theirSize),
              static_cast<std::uintmax_t>(fs::file_size(directory / "WALKLONG-plain.gif")));
  int status = 0;
  if (!before.empty()) {
    const double t0 = median(before);
    std::printf("  baseline %s: %.2f s; --jobs 1 %.2fx, --jobs 4 %.2fx the baseline%s\n", baseline, t0, t1 / t0,
                t4 / t0, sameBytes(directory / "long0" / "WALKLONG.gif", directory / "long1" / "WALKLONG.gif")
                                 ? ", the same bytes"
                                 : ", OTHER BYTES");
    if (t1 > t0) {
      std::printf("  target missed: --jobs 1 should take no longer than the baseline\n");
      status = 1;
    }
  }
  if (!sameBytes(directory / "long1" / "WALKLONG.gif", directory / "long4" / "WALKLONG.gif")) {
    std::printf("  target missed: --jobs 1 and --jobs 4 should write the same bytes\n");
    status = 1;
  }
  if (t4 > kLongTarget * tg || t4 > kLongTarget * t1) {
    std::printf("  target missed: --jobs 4 should take at most %.1fx gifsicle's time and --jobs 1's\n", kLongTarget);
    status = 1;
  }
  if (ourSize > theirSize) {
    std::printf("  target missed: the GIF should be no larger than gifsicle -O2's\n");
    status = 1;
  }
  return status;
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
  status = std::max(status, longPlay(directory, binary));
  if (!std::getenv("KINETOR_BENCH_KEEP")) fs::remove_all(directory);
  return status;
}
