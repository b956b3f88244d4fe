// Start-up cost: `kinetor --version` against `cat /dev/null`, run alternately
// a few hundred times each, compared in CPU time (user plus system, from the
// children's wait4). The dynamic loader's work shows up there: every shared
// library the program loads adds mapping and relocation time to each start.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"

namespace {

using kinetor::bench::median;

constexpr int kRuns = 400;
constexpr double kTarget = 1.1;

struct Run {
  double cpuSeconds = 0;
  int status = -1;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; }

// Runs argv with stdout to /dev/null; the child's own CPU time from wait4.
Run runChild(const std::vector<const char*>& argv) {
  std::vector<char*> args;
  for (const char* arg : argv) args.push_back(const_cast<char*>(arg));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open("/dev/null", O_WRONLY);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    ::close(fd);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  Run run;
  if (pid < 0) return run;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : KINETOR_BINARY;
  const std::vector<const char*> version = {binary, "--version"};
  const std::vector<const char*> cat = {"/bin/cat", "/dev/null"};

  // One untimed pair brings both programs and their libraries into the cache.
  if (runChild(version).status != 0 || runChild(cat).status != 0) {
    std::fprintf(stderr, "startup: %s --version or cat /dev/null failed\n", binary);
    return 1;
  }
  std::vector<double> kinetorTimes, catTimes;
  double kinetorTotal = 0, catTotal = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Run k = runChild(version);
    const Run c = runChild(cat);
    if (k.status != 0 || c.status != 0) {
      std::fprintf(stderr, "startup: a run failed\n");
      return 1;
    }
    kinetorTimes.push_back(k.cpuSeconds);
    catTimes.push_back(c.cpuSeconds);
    kinetorTotal += k.cpuSeconds;
    catTotal += c.cpuSeconds;
  }
  const double ratio = kinetorTotal / catTotal;
  std::printf("%d runs each, CPU time (user+system): kinetor --version %.0f us median, cat /dev/null %.0f us median\n",
              kRuns, median(kinetorTimes) * 1e6, median(catTimes) * 1e6);
  std::printf("kinetor --version / cat /dev/null CPU time ratio: %.2f (target <= %.1f) %s\n", ratio, kTarget,
              ratio <= kTarget ? "ok" : "MISSED");
  return 0;
}
