// Listing a directory of 100,000 files, 500 of them scripts, the way the
// main loop does every cycle (scanDirectory, then sortEntries, through the
// POSIX DOS services), against `ls -l` of the same directory in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"
#include "grid_listing.h"

namespace {

using namespace kinetor;
namespace fs = std::filesystem;
using bench::median;
using bench::secondsOf;

constexpr int kFiles = 100000;
constexpr int kScripts = 500;
constexpr int kRuns = 5;
constexpr double kTargetRatio = 1.5;

}  // namespace

int main() {
  const std::optional<fs::path> scratch = bench::makeScratchDirectory("listing");
  if (!scratch) return 1;
  const fs::path dir = *scratch;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    // Every 200th file is a script; the rest are screens and other files.
    if (i % (kFiles / kScripts) == 0) {
      std::snprintf(name, sizeof name, "A%06d.KXS", i);
    } else {
      std::snprintf(name, sizeof name, "F%06d.%s", i, i % 3 ? "SCI" : "TXT");
    }
    std::ofstream(dir / name).put('x');
  }
  const fs::path before = fs::current_path();
  fs::current_path(dir);

  bench::GridListing grid;
  const auto list = [&] { grid.list(); };
  const std::string ls = "ls -l '" + dir.string() + "' > /dev/null";
  const auto runLs = [&] {
    if (std::system(ls.c_str()) != 0) std::fputs("ls failed\n", stderr);
  };

  const double firstListing = secondsOf(list);
  std::vector<double> listings;
  std::vector<double> lsRuns;
  for (int run = 0; run < kRuns; ++run) {
    lsRuns.push_back(secondsOf(runLs));
    listings.push_back(secondsOf(list));
  }
  const double ratio = median(listings) / median(lsRuns);
  const double firstRatio = firstListing / median(lsRuns);
  std::printf("listing %d files (%d scripts, %d records listed): first %.3f s, median %.3f s; ls -l median %.3f s\n",
              kFiles, kScripts, grid.records(), firstListing, median(listings), median(lsRuns));
  std::printf("ratio to ls -l: %.2fx (first listing %.2fx)  [%s: <= %.1fx]\n", ratio, firstRatio,
              ratio <= kTargetRatio && firstRatio <= kTargetRatio ? "met" : "MISSED", kTargetRatio);

  fs::current_path(before);
  fs::remove_all(dir);
  return ratio <= kTargetRatio && firstRatio <= kTargetRatio ? 0 : 1;
}
