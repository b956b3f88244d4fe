// `kinetor import -o ANIM.KXS` of 80 true-colour 160x100 frames (gradients
// and noise, tens of thousands of colours) against Pillow's median cut on
// the same frames, side by side in one run: each job whole, from fork to
// reaping, the median of several runs. kinetor reads the PNGs, makes one
// palette, maps every frame and writes 20 screen files and the script;
// Pillow reads the PNGs, quantises them together to 256 colours without
// dithering and writes each frame as an indexed PNG. kinetor runs with
// --jobs 1 and --jobs 4.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;
using kinetor::bench::runChild;

constexpr int kFrames = 80;
constexpr int kRepetitions = 5;
constexpr const char* kPython = "/usr/bin/python3";

constexpr const char* kMakeFrames = R"(
import random, sys
from PIL import Image
random.seed(11)
for i in range(int(sys.argv[1])):
    im = Image.new('RGB', (160, 100))
    px = im.load()
    for y in range(100):
        for x in range(160):
            n = random.randint(-20, 20)
            r, g, b = (x * 255 // 159 + 3 * i) % 256, (y * 255 // 99 + i) % 256, ((x + 2 * y + 5 * i) * 2) % 256
            px[x, y] = (max(0, min(255, r + n)), max(0, min(255, g - n)), max(0, min(255, b + n // 2)))
    im.save('f%02d.png' % i)
)";

constexpr const char* kMedianCut = R"(
import sys
from PIL import Image
n = int(sys.argv[1])
frames = [Image.open('f%02d.png' % i).convert('RGB') for i in range(n)]
tall = Image.new('RGB', (160, 100 * n))
for i, image in enumerate(frames):
    tall.paste(image, (0, 100 * i))
cut = tall.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
for i in range(n):
    cut.crop((0, 100 * i, 160, 100 * i + 100)).save('p%02d.png' % i)
)";

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("import");
  if (!scratch) return 1;
  const fs::path directory = *scratch;
  write(directory / "make.py", kMakeFrames);
  write(directory / "cut.py", kMedianCut);
  const std::string frames = std::to_string(kFrames);
  if (runChild({kPython, "make.py", frames}, directory, {}).status != 0) {
    std::fprintf(stderr, "import_bench: making the frames failed (Debian: python3-pil; make bench installs it)\n");
    return 1;
  }
  // The images are mapped on one thread and on four.
  auto importWith = [&](const char* jobs) {
    std::vector<std::string> argv = {KINETOR_BINARY, "import", "-q", "--jobs", jobs, "-o", "ANIM.KXS"};
    for (int i = 0; i < kFrames; ++i) argv.push_back((i < 10 ? "f0" : "f") + std::to_string(i) + ".png");
    return argv;
  };
  const std::vector<std::string> one = importWith("1"), four = importWith("4");
  std::vector<double> ones, fours, theirs, ratios, cpuRatios, fourRatios, fourToOne;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    const auto k = runChild(one, directory, {});
    const auto k4 = runChild(four, directory, {});
    const auto p = runChild({kPython, "cut.py", frames}, directory, {});
    if (k.status != 0 || k4.status != 0 || p.status != 0) {
      std::fprintf(stderr, "import_bench: a run failed (import %d, --jobs 4 %d, Pillow %d)\n", k.status, k4.status,
                   p.status);
      return 1;
    }
    ones.push_back(k.seconds);
    fours.push_back(k4.seconds);
    theirs.push_back(p.seconds);
    ratios.push_back(k.seconds / p.seconds);
    cpuRatios.push_back(k.cpuSeconds / p.cpuSeconds);
    fourRatios.push_back(k4.seconds / p.seconds);
    fourToOne.push_back(k4.seconds / k.seconds);
  }
  // CPU time as well: on a shared machine it varies less than the wall's.
  std::printf("%d frames of 160x100: import --jobs 1 %.1f ms, Pillow's median cut %.1f ms: %.2fx (CPU time %.2fx)\n",
              kFrames, 1000 * median(ones), 1000 * median(theirs), median(ratios), median(cpuRatios));
  std::printf("import --jobs 4 %.1f ms: %.2fx Pillow's, %.2fx --jobs 1's\n", 1000 * median(fours), median(fourRatios),
              median(fourToOne));
  std::error_code ec;
  fs::remove_all(directory, ec);
  return 0;
}
