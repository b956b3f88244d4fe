// The grid's listing of a folder of 100,000 entries (500 scripts, 100
// folders, the rest other files, half of every kind with names that need
// aliases), the way the main loop makes it each cycle, against the floor of
// reading the folder and asking every entry's status (a C program run on
// the same folder) and against `ls -l`, side by side in the same run.
#include <sys/stat.h>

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

constexpr int kEntries = 100000;
constexpr int kScripts = 500;
constexpr int kFolders = 100;
constexpr int kRuns = 7;
constexpr double kFloorTarget = 1.2;
constexpr double kLsTarget = 0.5;

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = bench::makeScratchDirectory("listing-floor");
  if (!scratch) return 1;
  const fs::path dir = *scratch;
  for (int i = 0; i < kEntries; ++i) {
    const bool longName = i % 2;
    char name[48];
    if (i < kScripts) {
      std::snprintf(name, sizeof name, longName ? "walking_scene_%06d.kxs" : "W%06d.KXS", i);
      std::ofstream(dir / name).put('x');
    } else if (i < kScripts + kFolders) {
      std::snprintf(name, sizeof name, longName ? "Folder of takes %06d" : "D%06d", i);
      fs::create_directory(dir / name);
    } else {
      std::snprintf(name, sizeof name, longName ? "frame_of_the_walk_%06d.sci" : "F%06d.SCI", i);
      std::ofstream(dir / name).put('x');
    }
  }
  const fs::path before = fs::current_path();
  fs::current_path(dir);

  bench::GridListing grid;
  const auto list = [&] { grid.list(); };
  const std::string floor = std::string(FLOOR_BINARY) + " '" + dir.string() + "' > /dev/null";
  const std::string ls = "ls -l '" + dir.string() + "' > /dev/null";

  list();  // the page cache warmed, the run's aliases made
  run(floor);
  std::vector<double> listings, floors, lsRuns;
  for (int i = 0; i < kRuns; ++i) {
    floors.push_back(secondsOf([&] { run(floor); }));
    listings.push_back(secondsOf(list));
    lsRuns.push_back(secondsOf([&] { run(ls); }));
  }
  const double toFloor = median(listings) / median(floors);
  const double toLs = median(listings) / median(lsRuns);
  const bool met = toFloor <= kFloorTarget && toLs <= kLsTarget;
  std::printf("listing %d entries (%d records): %.1f ms; readdir+fstatat floor: %.1f ms; ls -l: %.1f ms\n", kEntries,
              grid.records(), median(listings) * 1e3, median(floors) * 1e3, median(lsRuns) * 1e3);
  std::printf("ratio to the floor %.2f (target <= %.1f), to ls -l %.2f (target <= %.1f) %s\n", toFloor, kFloorTarget,
              toLs, kLsTarget, met ? "ok" : "MISSED");
  fs::current_path(before);
  fs::remove_all(dir);
  return met ? 0 : 1;
}
