#include "compiler/file_probe.h"

#include <optional>

namespace kinetor::compiler {
namespace {

// A search pattern would answer for some other file.
bool isPattern(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::optional<dos::FoundEntry> findEntry(dos::DosServices& dos, std::string_view name) {
  dos::FoundEntry entry;
  const std::uint8_t everything = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  if (dos.findFirstEntry(name, everything, entry) != 0) return std::nullopt;
  return entry;
}

}  // namespace

std::string describeFileFault(dos::DosServices& dos, std::string_view name, std::string_view otherwise,
                              std::uint32_t neededSize) {
  if (isPattern(name)) return std::string(otherwise);
  const std::optional<dos::FoundEntry> entry = findEntry(dos, name);
  if (!entry) return "missing";
  if (entry->attribute & dos::kAttrDirectory) return "a directory";
  if (entry->attribute & dos::kAttrReadOnly) return "read-only";
  if (entry->size < neededSize) {
    return std::to_string(entry->size) + " bytes long, needs " + std::to_string(neededSize);
  }
  return std::string(otherwise);
}

std::string describeCreateFault(dos::DosServices& dos, std::string_view name) {
  const std::optional<dos::FoundEntry> entry = isPattern(name) ? std::nullopt : findEntry(dos, name);
  // A file not there yet is what creating expects, not a reason.
  if (entry && (entry->attribute & dos::kAttrDirectory)) return "a directory";
  if (entry && (entry->attribute & dos::kAttrReadOnly)) return "read-only";
  return "cannot be created";
}

}  // namespace kinetor::compiler
