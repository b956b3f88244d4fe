// Arbitrary host names (the input split at "/" and zero bytes, which no host
// name holds) through the DOS name table. Whatever the names: every DOS name
// is a valid 8.3 name, unique, one component to the path parser, and resolves
// back to its own entry; so does every host name; and the host's order of the
// names changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dos/directory_names.h"
#include "dos/dos_path.h"
#include "dos/short_names.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  std::set<std::string> unique;
  std::string current;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '/' || data[i] == '\0') {
      if (!current.empty() && current != "." && current != ".." && unique.insert(current).second) {
        names.push_back(current);
      }
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  using kinetor::dos::DirectoryNames;
  const DirectoryNames table(names);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& dos = table.dosName(i);
    require(kinetor::dos::isValidShortName(dos));
    require(seen.insert(dos).second);
    const auto parsed = kinetor::dos::parseDosPath(dos);
    require(parsed && !parsed->drive && !parsed->fromRoot && parsed->components.size() == 1 &&
            parsed->components.front() == dos);
    require(table.resolve(dos) == i);
    require(table.resolve(kinetor::dos::upperAscii(dos)) == i);
    require(table.resolve(names[i]) == i);
  }
  const std::vector<std::string> reversed(names.rbegin(), names.rend());
  const auto again = kinetor::dos::assignShortNames(reversed);
  for (std::size_t i = 0; i < names.size(); ++i) require(again[names.size() - 1 - i] == table.dosName(i));
  return 0;
}
