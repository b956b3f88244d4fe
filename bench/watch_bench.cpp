// kinetor watch on a copy of WALK: from a save of the script (written beside
// it and renamed over it, as editors save) to its new KX file in place, the
// median over 50 saves, against one `kinetor compile` of the same script
// started from the shell (fork to reaping), side by side in the same run, on
// a second copy that nothing watches. Then the watch's own processor time
// over 10 s with nothing saved, which must be 0: it waits on the change
// notification and never looks by itself.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kinetor::bench::median;
using kinetor::bench::runChild;

constexpr int kSaves = 50;
constexpr double kTimeTarget = 1.5;
constexpr auto kIdle = std::chrono::seconds(10);
// A save whose KX file has not come by then counts as lost.
constexpr int kSaveTimeoutMs = 5000;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// User and system time of a process so far, in clock ticks, from /proc.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields after the name: state is the 3rd of the line, utime the 14th.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Waits for `name` to be put in the watched folder, as the compile puts its
// KX file in place: linked there when new, renamed over the old one after;
// false at the timeout.
bool waitForPlaced(int notify, const std::string& name) {
  const auto until = Clock::now() + std::chrono::milliseconds(kSaveTimeoutMs);
  alignas(inotify_event) char events[16384];
  while (Clock::now() < until) {
    pollfd in{notify, POLLIN, 0};
    if (::poll(&in, 1, 100) <= 0) continue;
    const ssize_t count = ::read(notify, events, sizeof events);
    for (char* at = events; count > 0 && at < events + count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & (IN_MOVED_TO | IN_CREATE)) && event->len && name == event->name) return true;
      at += sizeof(inotify_event) + event->len;
    }
  }
  return false;
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("watch");
  if (!scratch) return 1;
  const fs::path watched = *scratch / "watched";
  const fs::path plain = *scratch / "plain";
  fs::create_directories(watched);
  fs::create_directories(plain);
  kinetor::bench::copyWalkExample(watched);
  kinetor::bench::copyWalkExample(plain);
  const std::string script = readFile(watched / "WALK.KXS");
  // Two sequences, so each save makes another KX file.
  std::string other = script;
  other.replace(other.find("D50"), 3, "D20");

  const std::string binary = KINETOR_BINARY;
  const int notify = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(notify, watched.c_str(), IN_MOVED_TO | IN_CREATE);
  const pid_t watch = ::fork();
  if (watch == 0) {
    if (::chdir(watched.c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    ::execl(binary.c_str(), binary.c_str(), "watch", "WALK.KXS", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool sound = waitForPlaced(notify, "WALK.KX");  // the compile at the start

  std::vector<double> saves, compiles;
  for (int save = 0; save < kSaves && sound; ++save) {
    const fs::path temporary = watched / ".WALK.KXS.new";
    std::ofstream(temporary, std::ios::binary) << (save % 2 == 0 ? other : script);
    const auto start = Clock::now();
    fs::rename(temporary, watched / "WALK.KXS");
    sound = waitForPlaced(notify, "WALK.KX");
    saves.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    const kinetor::bench::Run run = runChild({binary, "compile", "WALK.KXS"}, plain, {});
    sound = sound && run.status == 0;
    compiles.push_back(run.seconds);
  }

  long idleTicks = -1;
  if (sound) {
    // Settled first: the last compile's own files are behind it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = cpuTicks(watch);
    std::this_thread::sleep_for(kIdle);
    idleTicks = cpuTicks(watch) - before;
  }
  ::kill(watch, SIGTERM);
  ::waitpid(watch, nullptr, 0);
  ::close(notify);
  std::error_code error;
  fs::remove_all(*scratch, error);
  if (!sound) {
    std::fputs("watch_bench: a save was not compiled in time, or the compile from the shell failed\n", stderr);
    return 1;
  }

  const double ratio = median(saves) / median(compiles);
  std::printf("save to new KX file under kinetor watch: %.2f ms median of %d; kinetor compile from the shell: "
              "%.2f ms median\n",
              median(saves) * 1e3, kSaves, median(compiles) * 1e3);
  std::printf("watch/compile time ratio: %.2f (target <= %.1f) %s\n", ratio, kTimeTarget,
              ratio <= kTimeTarget ? "ok" : "MISSED");
  std::printf("idle watch over %lld s: %ld clock ticks of processor time (target 0) %s\n",
              static_cast<long long>(kIdle.count()), idleTicks, idleTicks == 0 ? "ok" : "MISSED");
  return 0;
}
