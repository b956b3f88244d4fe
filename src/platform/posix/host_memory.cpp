/*
 * Estimates how much more memory the process can get by taking the smallest of three independent
 * figures: the host's available memory, the room left under the address-space limit and the
 * headroom of its control group. A source that cannot be read or sets no limit gives nothing and
 * drops out of the comparison.
 */
#include "platform/posix/host_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace kinetor::platform {

namespace {

std::optional<std::uint64_t> meminfoAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  std::string unit;
  // The rest of each line, its unit, is dropped by getline so that the next read starts at a key.
  // "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
  while (in >> key >> kilobytes) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kilobytes * 1024;
  }
  // Without a MemAvailable line, the free physical pages stand in for it.
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  return std::nullopt;
}

std::optional<std::uint64_t> addressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // The first number in statm is the whole virtual size in pages, the quantity RLIMIT_AS bounds.
  std::ifstream in("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(in >> pages)) return std::nullopt;
  const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Compared before subtracting, since the unsigned difference would wrap to a huge value once
  // usage passes the limit.
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::optional<std::uint64_t> readNumber(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;  // "max" reads as no number: no limit
  return value;
}

// cgroup v2: "0::/path" in /proc/self/cgroup; the limit may sit on any
// ancestor, so the smallest headroom on the way up counts.
std::optional<std::uint64_t> cgroupLeft() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::string group;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) group = line.substr(3);
  }
  if (group.empty()) return std::nullopt;
  std::optional<std::uint64_t> smallest;
  for (;;) {
    const std::string directory = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
    const auto limit = readNumber(directory + "/memory.max");
    const auto current = readNumber(directory + "/memory.current");
    // A level without both numbers is skipped, but the walk goes on to its parents.
    if (limit && current) {
      const std::uint64_t left = *limit > *current ? *limit - *current : 0;
      smallest = smallest ? std::min(*smallest, left) : left;
    }
    if (group == "/" || group.empty()) break;
    const std::size_t slash = group.rfind('/');
    // From "/a/b" the walk goes to "/a", then to "/", which reads /sys/fs/cgroup itself and ends
    // the loop.
    group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
  }
  return smallest;
}

}  // namespace

std::uint64_t hostAvailableMemory() {
  // Stays at the largest value when no source answers, so callers then see no limit, not zero.
  std::uint64_t result = std::numeric_limits<std::uint64_t>::max();
  for (const auto& source : {meminfoAvailable(), addressSpaceLeft(), cgroupLeft()}) {
    if (source) result = std::min(result, *source);
  }
  return result;
}

}  // namespace kinetor::platform
