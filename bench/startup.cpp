// Start-up cost: `kinetor --version` against `cat /dev/null`, run alternately
// a few hundred times each, compared in CPU time (user plus system, from the
// children's wait4). The dynamic loader's work shows up there: every shared
// library the program loads adds mapping and relocation time to each start.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"

namespace {

using kinetor::bench::median;
using kinetor::bench::Run;

// Run where they are, output to /dev/null.
Run runChild(const std::vector<std::string>& argv) { return kinetor::bench::runChild(argv, {}, {}); }

constexpr int kRuns = 400;
constexpr double kTarget = 1.1;

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : KINETOR_BINARY;
  const std::vector<std::string> version = {binary, "--version"};
  const std::vector<std::string> cat = {"/bin/cat", "/dev/null"};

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
