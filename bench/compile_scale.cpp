// `kinetor compile` of one script whose names are all exact (the script, its
// screen file and its existing KX file, as written) in a folder that also
// holds 1,000, 100,000 and 500,000 other files, against the same compile in a
// folder of ten, side by side in the same run: time and peak memory. The
// other files all need aliases, the costliest names to list. The two large
// folders only with BENCH_LARGE=1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;
using kinetor::bench::Run;
using kinetor::bench::runChild;

constexpr int kRepetitions = 15;
constexpr double kTimeTarget = 1.5;
constexpr double kMemoryTarget = 1.5;

fs::path makeFolder(const fs::path& parent, const std::string& name, int others) {
  const fs::path folder = parent / name;
  fs::create_directory(folder);
  std::string screen(64778, '\0');
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<char>(i * 7);
  std::ofstream(folder / "S1.SCI", std::ios::binary) << screen;
  std::ofstream(folder / "ANIM.KXS", std::ios::binary) << "Scale\nLARGE\nS1\n.\n[ 1 ]100 D5\nE\n.\n";
  for (int i = 0; i < others; ++i) {
    char other[40];
    std::snprintf(other, sizeof other, "frame_of_the_walk_%07d.sci", i);
    std::ofstream(folder / other);
  }
  return folder;
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("compile-scale");
  if (!scratch) return 1;
  const fs::path root = *scratch;
  const bool large = std::getenv("BENCH_LARGE") && std::string(std::getenv("BENCH_LARGE")) == "1";
  std::vector<int> sizes = {1000};
  if (large) sizes.insert(sizes.end(), {100000, 500000});

  const fs::path small = makeFolder(root, "small", 8);
  const std::vector<std::string> compile = {KINETOR_BINARY, "compile", "ANIM.KXS"};
  bool met = true;
  for (const int size : sizes) {
    const fs::path big = makeFolder(root, "big" + std::to_string(size), size);
    // An untimed round each: the KX files exist from here on, as in a rebuild.
    if (runChild(compile, small, {}).status != 0 || runChild(compile, big, {}).status != 0) {
      std::fprintf(stderr, "compile_scale: the compile failed\n");
      fs::remove_all(root);
      return 1;
    }
    std::vector<double> smallTimes, bigTimes;
    long smallRss = 0, bigRss = 0;
    for (int rep = 0; rep < kRepetitions; ++rep) {
      const Run s = runChild(compile, small, {});
      const Run b = runChild(compile, big, {});
      smallTimes.push_back(s.seconds);
      bigTimes.push_back(b.seconds);
      smallRss = std::max(smallRss, s.maxRssKiB);
      bigRss = std::max(bigRss, b.maxRssKiB);
    }
    const double timeRatio = median(bigTimes) / median(smallTimes);
    const double memoryRatio = static_cast<double>(bigRss) / static_cast<double>(smallRss);
    const bool ok = timeRatio <= kTimeTarget && memoryRatio <= kMemoryTarget;
    met = met && ok;
    std::printf("compile beside %d other files: %.2f ms, %ld KiB; beside 8: %.2f ms, %ld KiB; "
                "time ratio %.2f, memory ratio %.2f (targets <= %.1f) %s\n",
                size, median(bigTimes) * 1e3, bigRss, median(smallTimes) * 1e3, smallRss, timeRatio, memoryRatio,
                kTimeTarget, ok ? "ok" : "MISSED");
    fs::remove_all(big);
  }
  if (!large) std::printf("(100,000 and 500,000 files with BENCH_LARGE=1)\n");
  fs::remove_all(root);
  return met ? 0 : 1;
}
