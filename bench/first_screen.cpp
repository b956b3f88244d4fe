// The full-screen program's first screen (main screen, listing and the
// current-directory line) in a folder of one script whose parent holds
// 100,000 other entries (500,000 with BENCH_LARGE=1), against the same in a
// small tree, side by side in the same run. Timed on a pseudo-terminal from
// fork until the current-directory line has been written.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;

constexpr int kRepetitions = 9;
constexpr double kTarget = 2.0;

// Seconds until the program in `directory` has shown `mark`; negative when
// it never does within ten seconds.
double firstScreen(const fs::path& directory, const std::string& mark) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(KINETOR_BINARY, KINETOR_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string output;
  double seconds = -1;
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
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return seconds;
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
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kinetor-first-screen-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const bool large = std::getenv("BENCH_LARGE") && std::string(std::getenv("BENCH_LARGE")) == "1";
  const int others = large ? 500000 : 100000;
  const fs::path smallTree = makeTree(root / "small", 3);
  const fs::path bigTree = makeTree(root / "big", others);
  // The directory line ends in the folder's DOS name.
  const std::string mark = "\\INNER";

  std::vector<double> smallTimes, bigTimes;
  bool failed = false;
  for (int rep = 0; rep <= kRepetitions && !failed; ++rep) {
    const double s = firstScreen(smallTree, mark);
    const double b = firstScreen(bigTree, mark);
    failed = s < 0 || b < 0;
    if (rep == 0) continue;  // the page cache warmed
    smallTimes.push_back(s);
    bigTimes.push_back(b);
  }
  fs::remove_all(root);
  if (failed) {
    std::fprintf(stderr, "first_screen: the first screen never showed the directory line\n");
    return 1;
  }
  const double ratio = median(bigTimes) / median(smallTimes);
  std::printf("first screen, parent of %d entries: %.2f ms; small tree: %.2f ms; ratio %.2f (target <= %.1f) %s\n",
              others, median(bigTimes) * 1e3, median(smallTimes) * 1e3, ratio, kTarget,
              ratio <= kTarget ? "ok" : "MISSED");
  if (!large) std::printf("(a parent of 500,000 entries with BENCH_LARGE=1)\n");
  return ratio <= kTarget ? 0 : 1;
}
