#include "compiler/file_probe.h"

namespace kinetor::compiler {

std::string describeFileFault(dos::DosServices& dos, std::string_view name, std::string_view otherwise,
                              std::uint32_t neededSize) {
  // A search pattern would answer for some other file.
  if (name.find_first_of("*?") != std::string_view::npos) return std::string(otherwise);
  dos::FoundEntry entry;
  const std::uint8_t everything = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  if (dos.findFirstEntry(name, everything, entry) != 0) return "missing";
  if (entry.attribute & dos::kAttrDirectory) return "a directory";
  if (entry.attribute & dos::kAttrReadOnly) return "read-only";
  if (entry.size < neededSize) {
    return std::to_string(entry.size) + " bytes long, needs " + std::to_string(neededSize);
  }
  return std::string(otherwise);
}

}  // namespace kinetor::compiler
