// Arbitrary host names (the input split at "/" and zero bytes, which no host
// name holds) through the DOS name table, listed twice: the names before a
// 0x01 byte, then the names after it, as one directory seen again after
// files came and went. Whatever the names: every DOS name is a valid 8.3
// name (code page 437's letters allowed), unique, one component to the path
// parser, and resolves back to its own entry; so does every host name; the
// host's order of the names changes nothing; and at the second listing a file keeps its alias unless a real
// file now bears that name, while no alias of the first names another file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/directory_names.h"
#include "dos/dos_path.h"
#include "dos/short_names.h"

namespace {

using kinetor::dos::AliasMemory;
using kinetor::platform::DirectoryNames;

void require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> splitNames(std::string_view data) {
  std::vector<std::string> names;
  std::set<std::string> unique;
  std::string current;
  for (std::size_t i = 0; i <= data.size(); ++i) {
    if (i == data.size() || data[i] == '/' || data[i] == '\0') {
      if (!current.empty() && current != "." && current != ".." && unique.insert(current).second) {
        names.push_back(current);
      }
      current.clear();
    } else {
      current += data[i];
    }
  }
  return names;
}

// A DOS name is an 8.3 name whose letters may also be code page 437's (bytes
// from 0x80), which aliases give the letters of host names.
bool isDosName(std::string name) {
  for (char& c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) c = 'A';
  }
  return kinetor::dos::isValidShortName(name);
}

void checkTable(const DirectoryNames& table, const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& dos = table.dosName(i);
    require(isDosName(dos));
    require(seen.insert(dos).second);
    const auto parsed = kinetor::dos::parseDosPath(dos);
    require(parsed && !parsed->drive && !parsed->fromRoot && parsed->components.size() == 1 &&
            parsed->components.front() == dos);
    require(table.resolve(dos) == i);
    require(table.resolve(kinetor::dos::upperAscii(dos)) == i);
    require(table.resolve(names[i]) == i);
  }
}

bool aliased(const DirectoryNames& table, std::size_t i) {
  return !kinetor::dos::equalsIgnoringCase(table.dosName(i), table.hostName(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\x01');
  const std::vector<std::string> first = splitNames(input.substr(0, split));
  const std::vector<std::string> second =
      split == std::string_view::npos ? first : splitNames(input.substr(split + 1));

  const DirectoryNames table(first);
  checkTable(table, first);
  const std::vector<std::string> reversed(first.rbegin(), first.rend());
  const auto again = kinetor::dos::assignShortNames(reversed);
  for (std::size_t i = 0; i < first.size(); ++i) require(again[first.size() - 1 - i] == table.dosName(i));

  // The same two listings with the names in opposite orders.
  AliasMemory memory;
  AliasMemory otherMemory;
  auto before = std::make_shared<const DirectoryNames>(first, memory, nullptr);
  const auto otherBefore = std::make_shared<const DirectoryNames>(reversed, otherMemory, nullptr);
  for (std::size_t i = 0; i < first.size(); ++i) require(before->dosName(i) == table.dosName(i));
  const DirectoryNames after(second, memory, before);
  checkTable(after, second);
  const std::vector<std::string> secondReversed(second.rbegin(), second.rend());
  const DirectoryNames otherAfter(secondReversed, otherMemory, otherBefore);
  for (std::size_t i = 0; i < second.size(); ++i) {
    require(otherAfter.dosName(second.size() - 1 - i) == after.dosName(i));
  }

  std::set<std::string> plainNow;
  for (const std::string& name : second) {
    if (kinetor::dos::isValidShortName(name)) plainNow.insert(kinetor::dos::upperAscii(name));
  }
  std::map<std::string, std::string> aliasBefore;  // alias -> host name
  for (std::size_t i = 0; i < before->size(); ++i) {
    if (aliased(*before, i)) aliasBefore[before->dosName(i)] = before->hostName(i);
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (!aliased(after, i)) continue;
    const auto it = aliasBefore.find(after.dosName(i));
    require(it == aliasBefore.end() || it->second == after.hostName(i));
  }
  for (const auto& [alias, host] : aliasBefore) {
    const auto index = after.findHostName(host);
    if (index && !plainNow.contains(alias)) require(after.dosName(*index) == alias);
  }
  return 0;
}
