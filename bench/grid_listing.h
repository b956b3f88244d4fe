// The grid's listing of the current folder as the main loop makes it each
// cycle: the DOS search through the POSIX services, then the sort.
#pragma once

#include <cstdint>

#include "browser/directory_listing.h"
#include "platform/posix/posix_dos.h"

namespace kinetor::bench {

class GridListing {
 public:
  void list() {
    browser::scanDirectory(dos_, entries_, state_);
    browser::sortEntries(entries_, 0, static_cast<std::int16_t>(state_.totalEntries - 1));
  }
  // The records the last listing made.
  int records() const { return state_.totalEntries; }

 private:
  platform::PosixDos dos_;
  browser::EntryTable entries_{};
  browser::BrowserState state_;
};

}  // namespace kinetor::bench
