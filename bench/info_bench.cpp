// `kinetor info --json` over 2000 KX files of 22 screens each, against `cat`
// of the same files, side by side in the same run. The files are 20 distinct
// ones, each under 100 names (hard links), so the run needs 29 MB of disk
// while cat still reads 2.9 GB, all of it from the page cache as info's few
// bytes are: the comparison is of work done, not of the disk.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_timing.h"
#include "support/kx_fixture.h"

namespace {

namespace fs = std::filesystem;
using kinetor::bench::median;
using kinetor::bench::runChild;

constexpr int kDistinctFiles = 20;
constexpr int kFiles = 2000;
constexpr int kScreens = 22;
constexpr int kRepetitions = 5;
constexpr double kTarget = 0.2;

std::string fileName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "F%04d.KX", index);
  return name;
}

void writeFixture(const fs::path& directory) {
  for (int distinct = 0; distinct < kDistinctFiles; ++distinct) {
    kinetor::test::KxFixture kx;
    kx.format = 0;
    kx.screenCount = kScreens;
    kx.sequence.clear();
    for (int word = 0; word < 200 + distinct; ++word) kx.sequence.push_back(static_cast<std::int16_t>(word % kScreens));
    kx.screenPixels.assign(kScreens, std::string(64000, static_cast<char>(distinct)));
    const std::string bytes = kx.bytes();
    std::ofstream(directory / fileName(distinct), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (int index = kDistinctFiles; index < kFiles; ++index) {
    fs::create_hard_link(directory / fileName(index % kDistinctFiles), directory / fileName(index));
  }
}

}  // namespace

int main() {
  const std::optional<fs::path> scratch = kinetor::bench::makeScratchDirectory("info");
  if (!scratch) return 1;
  const fs::path directory = *scratch;
  writeFixture(directory);

  std::vector<std::string> info = {KINETOR_BINARY, "info", "--json"};
  std::vector<std::string> cat = {"/bin/cat"};
  for (int index = 0; index < kFiles; ++index) {
    info.push_back(fileName(index));
    cat.push_back(fileName(index));
  }
  // One untimed round of each warms the page cache.
  const int status = runChild(info, directory, {}).status;
  runChild(cat, directory, {});
  std::vector<double> infoTimes, catTimes, ratios;
  for (int rep = 0; rep < kRepetitions && status == 0; ++rep) {
    const double i = runChild(info, directory, {}).seconds;
    const double c = runChild(cat, directory, {}).seconds;
    infoTimes.push_back(i);
    catTimes.push_back(c);
    ratios.push_back(i / c);
  }
  std::error_code error;
  fs::remove_all(directory, error);
  if (status != 0) {
    std::fprintf(stderr, "info_bench: kinetor info failed (status %d)\n", status);
    return 1;
  }
  const double ratio = median(ratios);
  std::printf("info --json over %d files of %d screens: %.1f ms median; cat of the same files: %.1f ms median\n",
              kFiles, kScreens, median(infoTimes) * 1e3, median(catTimes) * 1e3);
  std::printf("info/cat time ratio: %.3f (target <= %.1f) %s\n", ratio, kTarget, ratio <= kTarget ? "ok" : "MISSED");
  return 0;
}
