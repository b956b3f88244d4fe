/*
 * Runs directory searches over lists gathered beforehand. The first call stores the list under a
 * new id and writes that id into the caller's entry; each later call reads it back from there, so
 * several searches can run side by side. The map sorts by id, so dropping its first element drops
 * the oldest search.
 */
#include "dos/directory_search.h"

#include <algorithm>
#include <cstring>

namespace kinetor::dos {
namespace {

void storeSearchState(FoundEntry& entry, std::uint32_t id) {
  std::memset(entry.searchState, 0, sizeof entry.searchState);
  std::memcpy(entry.searchState, &id, sizeof id);
}

}  // namespace

bool searchWants(std::uint8_t attributeMask, std::uint8_t attribute) {
  // With mask 0x10 a hidden directory, 0x12, leaves 0x02 and is refused; the read-only and archive
  // bits play no part.
  const std::uint8_t special = attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~attributeMask) == 0;
}

void setFoundName(FoundEntry& entry, std::string_view name) {
  std::memset(entry.name, 0, sizeof entry.name);
  std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name - 1));
}

int SearchTable::first(std::vector<FoundEntry> entries, FoundEntry& entry) {
  if (entries.empty()) return kErrorNoMoreFiles;
  const std::uint32_t id = nextId_++;
  entry = entries.front();
  storeSearchState(entry, id);
  searches_.emplace(id, Search{std::move(entries), 1});
  while (searches_.size() > kKeptSearches) searches_.erase(searches_.begin());
  return 0;
}

int SearchTable::next(FoundEntry& entry) {
  std::uint32_t id = 0;
  std::memcpy(&id, entry.searchState, sizeof id);
  const auto it = searches_.find(id);
  if (it == searches_.end()) return kErrorNoMoreFiles;
  Search& search = it->second;
  if (search.next >= search.entries.size()) {
    searches_.erase(it);
    return kErrorNoMoreFiles;
  }
  entry = search.entries[search.next++];
  // Copying the stored entry overwrote the id, so it is written again for the next call.
  storeSearchState(entry, id);
  return 0;
}

}  // namespace kinetor::dos
