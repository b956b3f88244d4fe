// CPU time and bytes per played frame of `kinetor play` in symbols mode, at
// 80x25 and 200x60, against the `chafa` command playing the same frames as a
// GIF (made by `kinetor export --gif`) with the same symbols, colours and
// size, side by side in one run. Both run on a pseudo-terminal whose output
// the benchmark drains; the CPU time is the child's own (user plus system,
// from wait4). The player renders each image once and then writes it; chafa
// renders every frame as it plays it.
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepetitions = 3;
// WALK at 50 frames a second (and its hold of 50 ticks at 2 ms): 80 frames
// in 1.7 s, so the rounds stay short.
constexpr const char* kFps = "50";
constexpr const char* kTick = "2";
constexpr int kFrames = 80;

struct Run {
  double cpuSeconds = 0;
  std::size_t bytes = 0;
  int status = -1;
};

// Runs argv in `directory` on a pseudo-terminal of columns x rows, reading
// everything it writes.
Run runOnPty(const std::vector<std::string>& argv, const fs::path& directory, int columns, int rows) {
  Run run;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("COLORTERM", "truecolor", 1);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.bytes += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ::close(master);
  run.cpuSeconds = kinetor::bench::cpuSecondsOf(usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

int runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

int main() {
  if (runQuietly("command -v chafa") != 0) {
    std::fprintf(stderr, "play_frames: the chafa command is missing (Debian: chafa)\n");
    return 1;
  }
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("play");
  if (!scratch) return 1;
  const fs::path directory = *scratch;
  kinetor::bench::copyWalkExample(directory);
  const std::string binary = KINETOR_BINARY;
  const std::string in = "cd '" + directory.string() + "' && '" + binary + "' ";
  if (runQuietly(in + "compile WALK.KXS") != 0 ||
      runQuietly(in + "export --gif --fps " + kFps + " --tick " + kTick + " WALK.KX .") != 0) {
    std::fprintf(stderr, "play_frames: compiling WALK or exporting its GIF failed\n");
    fs::remove_all(directory);
    return 1;
  }

  struct Size {
    int columns, rows;
    const char* picture;  // the 4:3 picture the player fits above its status line
  };
  const Size sizes[] = {{80, 25, "64x24"}, {200, 60, "157x59"}};
  int status = 0;
  for (const Size& size : sizes) {
    const std::vector<std::string> play = {binary, "play", "--graphics", "symbols", "--exit-at-end",
                                           "--fps", kFps, "--tick", kTick, "WALK.KX"};
    // The same symbols (blocks and blanks), colours and size; one pass.
    const std::vector<std::string> chafa = {"chafa", "--format", "symbols", "--colors", "full", "--symbols",
                                            "block+space-wide", "--dither", "none", "--size", size.picture,
                                            "--duration", "0", "WALK.gif"};
    std::vector<double> playCpu, chafaCpu, ratios;
    std::size_t playBytes = 0, chafaBytes = 0;
    for (int rep = 0; rep < kRepetitions; ++rep) {
      const Run p = runOnPty(play, directory, size.columns, size.rows);
      const Run c = runOnPty(chafa, directory, size.columns, size.rows);
      if (p.status != 0 || c.status != 0) {
        std::fprintf(stderr, "play_frames: a run failed (play %d, chafa %d)\n", p.status, c.status);
        status = 1;
        break;
      }
      playCpu.push_back(p.cpuSeconds / kFrames);
      chafaCpu.push_back(c.cpuSeconds / kFrames);
      ratios.push_back(p.cpuSeconds / c.cpuSeconds);
      playBytes = p.bytes / kFrames;
      chafaBytes = c.bytes / kFrames;
    }
    if (ratios.empty()) continue;
    const double ratio = kinetor::bench::median(ratios);
    std::printf("%dx%d: CPU per frame %.0f us (kinetor play) vs %.0f us (chafa): %.2fx; bytes per frame %zu vs %zu\n",
                size.columns, size.rows, kinetor::bench::median(playCpu) * 1e6,
                kinetor::bench::median(chafaCpu) * 1e6, ratio, playBytes, chafaBytes);
    if (ratio >= 1.0) {
      std::printf("  target missed: playing should cost less CPU per frame than chafa's GIF playback\n");
      status = 1;
    }
  }
  fs::remove_all(directory);
  return status;
}
