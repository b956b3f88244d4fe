// The full-screen program's first screen (main screen, listing and the
// current-directory line) in a folder of one script whose parent holds
// 100,000 other entries (500,000 with BENCH_LARGE=1), against the same in a
// small tree, side by side in the same run; and the peak memory of the
// first screen in that parent folder itself. Timed on a pseudo-terminal from
// fork until the current-directory line has been written.
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;

constexpr int kRepetitions = 9;
constexpr double kTarget = 2.0;
constexpr double kMemoryTarget = 1.5;

struct Screen {
  double seconds = -1;  // negative when it never came
  long maxRssKiB = 0;
};

// Time until the program in `directory` has shown `mark` (at most ten
// seconds), and its peak memory.
Screen firstScreen(const fs::path& directory, const std::string& mark) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(KINETOR_BINARY, KINETOR_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string output;
  Screen screen;
  double& seconds = screen.seconds;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
    if (output.find(mark) != std::string::npos) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  ::kill(pid, SIGTERM);
  // Drained until it has gone, so its last writes never block it.
  for (char buffer[4096]; ::read(master, buffer, sizeof buffer) > 0;) {
  }
  struct rusage usage {};
  ::wait4(pid, nullptr, 0, &usage);
  ::close(master);
  screen.maxRssKiB = usage.ru_maxrss;
  return screen;
}

fs::path makeTree(const fs::path& parent, int others) {
  fs::create_directory(parent);
  for (int i = 0; i < others; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "recording_of_the_day_%07d.wav", i);
    std::ofstream(parent / name);
  }
  const fs::path inner = parent / "inner";
  fs::create_directory(inner);
  std::ofstream(inner / "walk.kxs") << "Walk\nLARGE\n.\nE\n.\n";
  return inner;
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("first-screen");
  if (!scratch) return 1;
  const fs::path root = *scratch;
  const bool large = std::getenv("BENCH_LARGE") && std::string(std::getenv("BENCH_LARGE")) == "1";
  const int others = large ? 500000 : 100000;
  const fs::path smallTree = makeTree(root / "small", 3);
  const fs::path bigTree = makeTree(root / "big", others);
  // The directory line ends in the folder's DOS name.
  const std::string mark = "\\INNER";

  // And the listing itself: the folder of all those entries, which keeps
  // its 499 records in the memory a small folder takes.
  const fs::path bigFolder = bigTree.parent_path();
  const std::string folderMark = "\\BIG";
  std::vector<double> smallTimes, bigTimes, folderTimes;
  long smallRss = 0, folderRss = 0;
  bool failed = false;
  for (int rep = 0; rep <= kRepetitions && !failed; ++rep) {
    const Screen s = firstScreen(smallTree, mark);
    const Screen b = firstScreen(bigTree, mark);
    const Screen f = firstScreen(bigFolder, folderMark);
    failed = s.seconds < 0 || b.seconds < 0 || f.seconds < 0;
    if (rep == 0) continue;  // the page cache warmed
    smallTimes.push_back(s.seconds);
    bigTimes.push_back(b.seconds);
    folderTimes.push_back(f.seconds);
    smallRss = std::max(smallRss, s.maxRssKiB);
    folderRss = std::max(folderRss, f.maxRssKiB);
  }
  fs::remove_all(root);
  if (failed) {
    std::fprintf(stderr, "first_screen: the first screen never showed the directory line\n");
    return 1;
  }
  const double ratio = median(bigTimes) / median(smallTimes);
  const double memoryRatio = static_cast<double>(folderRss) / static_cast<double>(smallRss);
  const bool met = ratio <= kTarget && memoryRatio <= kMemoryTarget;
  std::printf("first screen, parent of %d entries: %.2f ms; small tree: %.2f ms; ratio %.2f (target <= %.1f)\n",
              others, median(bigTimes) * 1e3, median(smallTimes) * 1e3, ratio, kTarget);
  std::printf("first screen in the folder of %d entries: %.2f ms, %ld KiB; small tree %ld KiB; memory ratio %.2f "
              "(target <= %.1f) %s\n",
              others, median(folderTimes) * 1e3, folderRss, smallRss, memoryRatio, kMemoryTarget,
              met ? "ok" : "MISSED");
  if (!large) std::printf("(a parent of 500,000 entries with BENCH_LARGE=1)\n");
  return met ? 0 : 1;
}
