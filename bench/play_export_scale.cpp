// `kinetor export --frames` on one thread and on four, and the peak memory of
// both play exports as the play grows, side by side in one run. The play is
// WALK's eight images in a loop: 250 times (2,000 frames) at --scale 4 for
// the time, and 12 times (96 frames) against 2,500 times (20,000) for the
// memory, the peak resident size wait4 reports. Targets: four threads within
// 0.35x of one thread's time, writing the same files; 20,000 frames within
// 1.2x of 96 frames' memory, for --gif and for --frames.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;
using kinetor::bench::runChild;

constexpr int kRepetitions = 3;
constexpr double kFramesTarget = 0.35;
constexpr double kMemoryTarget = 1.2;

void writeLoop(const fs::path& directory, const std::string& name, int loops) {
  std::ofstream(directory / (name + ".KXS"), std::ios::binary)
      << "Walking man\nMEDIUM\nWALK1\nWALK2\n.\n[ 1 2 3 4 5 6 7 8 ]" << loops << "\n.\n";
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the two folders hold the same files with the same bytes.
bool sameFiles(const fs::path& a, const fs::path& b) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(a)) {
    const fs::path other = b / entry.path().filename();
    if (!fs::exists(other) || contents(entry.path()) != contents(other)) return false;
    ++count;
  }
  return count == static_cast<std::size_t>(std::distance(fs::directory_iterator(b), fs::directory_iterator()));
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("play-export");
  if (!scratch) return 1;
  const fs::path directory = *scratch;
  kinetor::bench::copyWalkExample(directory);
  const std::string binary = KINETOR_BINARY;
  writeLoop(directory, "WALKLONG", 250);
  writeLoop(directory, "SHORT", 12);
  writeLoop(directory, "HUGE", 2500);
  for (const char* name : {"WALKLONG.KXS", "SHORT.KXS", "HUGE.KXS"}) {
    if (runChild({binary, "compile", name}, directory, {}).status != 0) {
      std::fprintf(stderr, "play_export_scale: compiling %s failed\n", name);
      return 1;
    }
  }
  int status = 0;

  std::vector<double> one, four;
  for (int rep = 0; rep < kRepetitions && status == 0; ++rep) {
    const auto a = runChild({binary, "export", "--frames", "--scale", "4", "--jobs", "1", "WALKLONG.KX", "frames1"},
                            directory, {});
    const auto b = runChild({binary, "export", "--frames", "--scale", "4", "--jobs", "4", "WALKLONG.KX", "frames4"},
                            directory, {});
    if (a.status != 0 || b.status != 0) {
      std::fprintf(stderr, "play_export_scale: a run failed (--jobs 1 %d, --jobs 4 %d)\n", a.status, b.status);
      status = 1;
    }
    one.push_back(a.seconds);
    four.push_back(b.seconds);
  }
  if (status == 0) {
    const double ratio = median(four) / median(one);
    std::printf("export --frames WALKLONG (2000 frames, --scale 4): --jobs 1 %.2f s, --jobs 4 %.2f s: %.2fx\n",
                median(one), median(four), ratio);
    if (ratio > kFramesTarget) {
      std::printf("  target missed: --jobs 4 should take at most %.2fx --jobs 1's time\n", kFramesTarget);
      status = 1;
    }
    if (!sameFiles(directory / "frames1", directory / "frames4")) {
      std::printf("  target missed: --jobs 1 and --jobs 4 should write the same files\n");
      status = 1;
    }
  }

  for (const char* mode : {"--gif", "--frames"}) {
    long peak[2] = {0, 0};
    const char* names[2] = {"SHORT.KX", "HUGE.KX"};
    for (int i = 0; i < 2; ++i) {
      const auto run = runChild({binary, "export", mode, "--jobs", "4", names[i], "memory"}, directory, {});
      if (run.status != 0) {
        std::fprintf(stderr, "play_export_scale: export %s %s failed (%d)\n", mode, names[i], run.status);
        status = 1;
      }
      peak[i] = run.maxRssKiB;
    }
    const double ratio = double(peak[1]) / double(peak[0]);
    std::printf("export %s peak memory: 96 frames %ld KiB, 20000 frames %ld KiB: %.2fx\n", mode, peak[0], peak[1],
                ratio);
    if (ratio > kMemoryTarget) {
      std::printf("  target missed: 20000 frames should need at most %.1fx the memory of 96\n", kMemoryTarget);
      status = 1;
    }
  }
  if (!std::getenv("KINETOR_BENCH_KEEP")) fs::remove_all(directory);
  return status;
}
