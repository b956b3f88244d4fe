// Compiling the largest script there can be (22 screens and a 10000-word
// sequence) with the real binary, against `cat` copying the same 22 screen
// files into one file, side by side in the same run. Also the peak memory of
// the compile, from the children's rusage: against `kinetor --version`, and
// against the compile of a script of one screen and one word, which runs the
// same code over the least data, so the difference is what the data costs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;
using kinetor::bench::Run;
using kinetor::bench::runChild;

constexpr int kScreens = 22;
constexpr int kSequenceWords = 10000;
constexpr int kScreenFileSize = 64778;
constexpr int kPaletteStart = 10, kPaletteEnd = kPaletteStart + 768;
constexpr int kRepetitions = 15;
constexpr double kTimeTarget = 1.5;
constexpr long kMemoryTargetKiB = 1024;
constexpr long kDataMemoryTargetKiB = 128;

std::string screenName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "S%02d.SCI", index + 1);
  return name;
}

void writeFixture(const fs::path& directory) {
  std::vector<char> bytes(kScreenFileSize);
  for (int screen = 0; screen < kScreens; ++screen) {
    // The screens of one animation share their palette; their pixels differ.
    for (int i = 0; i < kScreenFileSize; ++i) {
      const bool palette = i >= kPaletteStart && i < kPaletteEnd;
      bytes[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + (palette ? 0 : screen));
    }
    std::ofstream(directory / screenName(screen), std::ios::binary).write(bytes.data(), kScreenFileSize);
  }
  std::ofstream(directory / "ONE.KXS", std::ios::binary) << "One screen\r\nLARGE\r\nS01\r\n.\r\n1\r\n.\r\n";
  std::ofstream script(directory / "BENCH.KXS", std::ios::binary);
  script << "Benchmark\r\nLARGE\r\n";
  for (int screen = 0; screen < kScreens; ++screen) {
    const std::string name = screenName(screen);
    script << name.substr(0, name.size() - 4) << "\r\n";
  }
  script << ".\r\n";
  // 50 frame numbers to a line keeps every line well under 254 characters.
  for (int word = 0; word < kSequenceWords; ++word) {
    script << (word % kScreens) + 1 << ((word % 50 == 49 || word + 1 == kSequenceWords) ? "\r\n" : " ");
  }
  script << ".\r\n";
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("compile");
  if (!scratch) return 1;
  const fs::path directory = *scratch;
  writeFixture(directory);

  const std::string binary = KINETOR_BINARY;
  const std::vector<std::string> compile = {binary, "compile", "BENCH.KXS"};
  const std::vector<std::string> compileOne = {binary, "compile", "ONE.KXS"};
  std::vector<std::string> cat = {"/bin/cat"};
  for (int screen = 0; screen < kScreens; ++screen) cat.push_back(screenName(screen));
  const std::vector<std::string> version = {binary, "--version"};
  // The compile replaces its KX file durably (written beside it, flushed to
  // the disk, renamed over it); the same for the copy shows what that costs.
  const std::vector<std::string> durableCat = {
      "/bin/sh", "-c", "cat S??.SCI > ALL.NEW && sync ALL.NEW && mv ALL.NEW ALL.BIN && sync ."};

  // One untimed round warms the page cache for both.
  Run first = runChild(compile, directory, {});
  const Run firstOne = runChild(compileOne, directory, {});
  runChild(cat, directory, directory / "ALL.BIN");
  const auto expected = static_cast<std::uintmax_t>(47 + 768 + 64000 * kScreens + 2 * kSequenceWords);
  std::error_code error;
  if (first.status != 0 || fs::file_size(directory / "BENCH.KX", error) != expected || firstOne.status != 0) {
    std::fprintf(stderr, "compile_bench: the compile failed (status %d)\n", first.status != 0 ? first.status : firstOne.status);
    fs::remove_all(directory, error);
    return 1;
  }

  std::vector<double> ratios, durableRatios, compileTimes, catTimes, versionTimes;
  long compileRss = 0, versionRss = 0;
  std::vector<double> compileRssRuns, compileOneRssRuns, versionRssRuns;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    const Run c = runChild(compile, directory, {});
    const Run one = runChild(compileOne, directory, {});
    const Run k = runChild(cat, directory, directory / "ALL.BIN");
    const Run v = runChild(version, directory, {});
    const Run d = runChild(durableCat, directory, {});
    versionTimes.push_back(v.seconds);
    if (d.status == 0) durableRatios.push_back(c.seconds / d.seconds);
    ratios.push_back(c.seconds / k.seconds);
    compileTimes.push_back(c.seconds);
    catTimes.push_back(k.seconds);
    compileRss = std::max(compileRss, c.maxRssKiB);
    versionRss = std::max(versionRss, v.maxRssKiB);
    compileRssRuns.push_back(static_cast<double>(c.maxRssKiB));
    compileOneRssRuns.push_back(static_cast<double>(one.maxRssKiB));
    versionRssRuns.push_back(static_cast<double>(v.maxRssKiB));
  }
  fs::remove_all(directory, error);

  const double ratio = median(ratios);
  const long extra = compileRss - versionRss;
  std::printf("compile of %d screens and %d words: %.2f ms median; cat of the screens: %.2f ms median; "
              "kinetor --version: %.2f ms median\n",
              kScreens, kSequenceWords, median(compileTimes) * 1e3, median(catTimes) * 1e3,
              median(versionTimes) * 1e3);
  std::printf("compile/cat time ratio: %.2f (target <= %.1f) %s\n", ratio, kTimeTarget,
              ratio <= kTimeTarget ? "ok" : "MISSED");
  if (!durableRatios.empty()) {
    std::printf("compile/(cat, sync, mv) time ratio: %.2f (for reference: the copy made as durable)\n",
                median(durableRatios));
  }
  std::printf("peak memory: compile %ld KiB, kinetor --version %ld KiB, difference %ld KiB (target <= %ld) %s\n",
              compileRss, versionRss, extra, kMemoryTargetKiB, extra <= kMemoryTargetKiB ? "ok" : "MISSED");
  // Most of each figure is code and libraries mapped from the page cache, up
  // to 64 KiB around each page run, so runs differ by a few hundred KiB with
  // the address the program is loaded at and how the cache holds the file;
  // the medians show where they lie.
  const auto medianKiB = [](const std::vector<double>& runs) { return static_cast<long>(median(runs)); };
  const long compileMedian = medianKiB(compileRssRuns), oneMedian = medianKiB(compileOneRssRuns);
  const long dataCost = compileMedian - oneMedian;
  std::printf("peak memory, medians: compile %ld KiB, kinetor --version %ld KiB, difference %ld KiB\n", compileMedian,
              medianKiB(versionRssRuns), compileMedian - medianKiB(versionRssRuns));
  std::printf("peak memory of the data, medians: compile %ld KiB, compile of 1 screen and 1 word %ld KiB, "
              "difference %ld KiB (target <= %ld) %s\n",
              compileMedian, oneMedian, dataCost, kDataMemoryTargetKiB, dataCost <= kDataMemoryTargetKiB ? "ok" : "MISSED");
  return 0;
}
