// The bookkeeping of DOS directory searches that every implementation of the
// services shares: which entries a search mask returns, and the searches under
// way, each handing out the entries its findFirstEntry found one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "dos/dos_services.h"

namespace kinetor::dos {

inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorNoMoreFiles = 18;

// Normal files always; hidden, system and directory entries only when the
// mask asks for them.
bool searchWants(std::uint8_t attributeMask, std::uint8_t attribute);

// The name as FoundEntry holds it: at most 12 characters, zero-filled.
void setFoundName(FoundEntry& entry, std::string_view name);

class SearchTable {
 public:
  // Starts a search over `entries`: 0 with the first in `entry`, or
  // kErrorNoMoreFiles when there is none. Only the latest searches are kept,
  // as many as a program could have under way.
  int first(std::vector<FoundEntry> entries, FoundEntry& entry);
  // The next entry of the search `entry` came from: 0, or kErrorNoMoreFiles.
  int next(FoundEntry& entry);

 private:
  struct Search {
    std::vector<FoundEntry> entries;
    std::size_t next = 0;
  };
  static constexpr std::size_t kKeptSearches = 32;

  std::map<std::uint32_t, Search> searches_;
  std::uint32_t nextId_ = 1;
};

}  // namespace kinetor::dos
