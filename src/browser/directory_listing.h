// The listing of the current directory: its scripts (".KXS") and its
// subdirectories, one record each, in byte order.
#pragma once

#include <cstdint>

#include "browser/browser_state.h"
#include "dos/dos_services.h"

namespace kinetor::browser {

inline constexpr char kPlaceholderText[] = "  NO ENTRIES";

// Most records a scan lists: one fewer than the table, so that an empty record
// always follows the last listed one (drawPage walks back over it).
inline constexpr int kMaxListed = kEntryTableSize - 1;

// Empties the table, lists the current directory into it and sets
// totalEntries (at least 1: the placeholder stands in for an empty listing).
void scanDirectory(dos::DosServices& dos, EntryTable& entries, BrowserState& state);

// Sorts positions first to last (0-based, both included) in ascending byte
// order of their texts.
void sortEntries(EntryTable& entries, std::int16_t first, std::int16_t last);

}  // namespace kinetor::browser
