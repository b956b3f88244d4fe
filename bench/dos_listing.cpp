// The DOS search over a directory of 100,000 long host names sharing one
// prefix (every one of them aliased), 500 of them scripts, against `ls -l`
// of the same directory in the same run; then opening every script by the
// alias the listing showed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "platform/posix/posix_dos.h"

namespace {

using namespace kinetor;
namespace fs = std::filesystem;
using bench::median;
using bench::secondsOf;

constexpr int kFiles = 100000;
constexpr int kScripts = 500;
// An odd count, so the median is one real run: of five sorted times, the one at index 2.
constexpr int kRuns = 5;

}  // namespace

int main() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/kinetor-dos-listing-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  // 99,500 screen names here and the 500 scripts below add up to kFiles.
  for (int i = 1; i <= kFiles - kScripts; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.sci", i);
    std::ofstream(dir / name).put('x');
  }
  for (int i = 1; i <= kScripts; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "walking_script_%03d.kxs", i);
    std::ofstream(dir / name) << "script " << i << '\n';
  }
  const fs::path before = fs::current_path();
  // The search pattern and the aliases opened later carry no path, so they resolve against the
  // current directory.
  fs::current_path(dir);

  platform::PosixDos dos;
  std::vector<std::string> scripts;
  std::size_t listed = 0;
  std::vector<double> search;
  for (int run = 0; run < kRuns; ++run) {
    search.push_back(secondsOf([&] {
      // Both results start afresh in each run; otherwise five runs would count every entry five
      // times. The last run's aliases are the ones opened below.
      listed = 0;
      scripts.clear();
      dos::FoundEntry entry;
      // 0x10 is the DOS directory attribute, so directories are listed along with files.
      for (int r = dos.findFirstEntry("*.*", 0x10, entry); r == 0; r = dos.findNextEntry(entry)) {
        ++listed;
        const std::string name = entry.name;
        if (name.ends_with(".KXS")) scripts.push_back(name);
      }
    }));
  }
  std::vector<double> ls;
  // The time measured includes starting a shell as well as ls itself.
  const std::string command = "ls -l '" + dir.string() + "' >/dev/null";
  for (int run = 0; run < kRuns; ++run) {
    ls.push_back(secondsOf([&] {
      if (std::system(command.c_str()) != 0) std::exit(1);
    }));
  }
  std::size_t opened = 0;
  const double open = secondsOf([&] {
    for (const auto& name : scripts) {
      if (dos.openFile(name, dos::OpenMode::ReadWriteText)) ++opened;
    }
  });

  // Step out before the directory is removed, so the process isn't left in a deleted one.
  fs::current_path(before);
  fs::remove_all(dir);

  const double searchSeconds = median(search);
  const double lsSeconds = median(ls);
  std::printf("DOS search of %zu entries: %.1f ms (median of %d)\n", listed, searchSeconds * 1000, kRuns);
  std::printf("ls -l of the same directory: %.1f ms\n", lsSeconds * 1000);
  std::printf("ratio search / ls -l: %.2f\n", searchSeconds / lsSeconds);
  std::printf("opening %zu scripts by alias: %.1f ms, %.1f us each\n", opened, open * 1000,
              opened ? open * 1e6 / static_cast<double>(opened) : 0.0);
  // The exit status depends on completeness alone, 100,002 entries and 500 opened scripts; the
  // ratio is only reported.
  const bool complete = listed == static_cast<std::size_t>(kFiles) + 2 && opened == kScripts;
  if (!complete) std::fprintf(stderr, "expected %d entries and %d scripts opened\n", kFiles + 2, kScripts);
  return complete ? 0 : 1;
}
