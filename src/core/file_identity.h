// Which file a name leads to, as the host tells: two names are the same file
// when their identities are equal, whatever their spelling, letter case or
// links. The device and inode on POSIX, the volume serial and file index on
// Windows.
#pragma once

#include <cstdint>

namespace kinetor {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace kinetor
