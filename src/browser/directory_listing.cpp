#include "browser/directory_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kx/kx_format.h"

namespace kinetor::browser {
namespace {


int compareTexts(const char* a, const char* b) {
  // strcmp compares as unsigned char: bytes of 0x80 and above sort last.
  return std::strcmp(a, b);
}

void setText(BrowserEntry& entry, std::string_view text) {
  const std::size_t length = std::min(text.size(), std::size_t{kEntryTextSize - 1});
  std::memcpy(entry.text, text.data(), length);
  entry.text[length] = 0;
}

// The record an item gives, or nothing when the item is not listed. The
// attribute tests are equalities: a read-only script (0x21) or a directory
// with the archive bit (0x30) is not listed.
bool makeRecord(const dos::FoundEntry& found, BrowserEntry& record) {
  const std::string_view name(found.name, strnlen(found.name, sizeof found.name));
  if (found.attribute == dos::kAttrDirectory && name != ".") {
    char text[kEntryTextSize + 1];
    std::snprintf(text, sizeof text, "\\%.*s", static_cast<int>(name.size()), name.data());
    setText(record, text);
    return true;
  }
  if (found.attribute != dos::kAttrArchive) return false;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, std::min<std::size_t>(dot, 8));
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot, 4);
  if (extension != kx::kScriptExtension) return false;
  char text[kEntryTextSize + 1];
  std::snprintf(text, sizeof text, "%-9.*s", static_cast<int>(base.size()), base.data());
  setText(record, text);
  return true;
}

}  // namespace

void scanDirectory(dos::DosServices& dos, EntryTable& entries, BrowserState& state) {
  for (BrowserEntry& entry : entries) entry.text[0] = 0;

  // Beyond kMaxListed items the table keeps the first ones in byte order,
  // whatever order the search gives them in: one run of the alphabet. The
  // table's front is a heap with the greatest kept record on top.
  const auto greater = [](const BrowserEntry& a, const BrowserEntry& b) { return compareTexts(a.text, b.text) < 0; };
  int next = 0;
  dos::FoundEntry found;
  BrowserEntry record;
  const std::string pattern = "*" + std::string(kx::kScriptExtension);
  for (int more = dos.findFirstListed(pattern, found); more == 0; more = dos.findNextListed(pattern, found)) {
    if (!makeRecord(found, record)) continue;
    if (next < kMaxListed) {
      entries[next++] = record;
      if (next == kMaxListed) std::make_heap(entries.begin(), entries.begin() + next, greater);
    } else if (greater(record, entries[0])) {
      std::pop_heap(entries.begin(), entries.begin() + next, greater);
      entries[next - 1] = record;
      std::push_heap(entries.begin(), entries.begin() + next, greater);
    }
  }

  int count = 0;
  while (count < kEntryTableSize && !entries[count].empty()) ++count;
  if (count == 0) {
    setText(entries[0], kPlaceholderText);
    count = 1;
  }
  state.totalEntries = static_cast<std::int16_t>(count);
}

void sortEntries(EntryTable& entries, std::int16_t first, std::int16_t last) {
  if (first >= last) return;
  // Records are unique, one a directory entry's name, so the order among
  // equal texts that a stable or a partition sort would keep never arises.
  std::sort(entries.begin() + first, entries.begin() + last + 1,
            [](const BrowserEntry& a, const BrowserEntry& b) { return compareTexts(a.text, b.text) < 0; });
}

}  // namespace kinetor::browser
