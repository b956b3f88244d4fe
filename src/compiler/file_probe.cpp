#include "compiler/file_probe.h"

#include <optional>

namespace kinetor::compiler {
namespace {

// A search pattern would answer for some other file.
bool isPattern(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::optional<dos::FoundEntry> findEntry(dos::DosServices& dos, std::string_view name) {
  dos::FoundEntry entry;
  // Without these bits a DOS search passes over hidden, system and directory entries, and a
  // directory of that name would be reported as missing.
  const std::uint8_t everything = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  if (dos.findFirstEntry(name, everything, entry) != 0) return std::nullopt;
  return entry;
}

// What the services know beyond what the search can tell.
std::optional<std::string> knownFault(dos::DosServices& dos, Language language) {
  const dos::FileFault fault = dos.lastFileFault();
  // These two are left to the directory search, so Missing below is only the fallback for a fault
  // that faultText has no case for.
  if (fault == dos::FileFault::Unknown || fault == dos::FileFault::NotFound) return std::nullopt;
  return faultText(language, fault, Detail::Missing);
}

}  // namespace

std::string faultText(Language language, dos::FileFault fault, Detail otherwise) {
  switch (fault) {
    case dos::FileFault::AccessDenied:
      return detailText(language, Detail::PermissionDenied);
    case dos::FileFault::TooManyOpenFiles:
      return detailText(language, Detail::TooManyOpenFiles);
    case dos::FileFault::NotRegularFile:
      return detailText(language, Detail::NotRegularFile);
    case dos::FileFault::ReadOnly:
      return detailText(language, Detail::ReadOnly);
    case dos::FileFault::DiskFull:
      return detailText(language, Detail::DiskFull);
    case dos::FileFault::TooLarge:
      return detailText(language, Detail::FileTooLarge);
    case dos::FileFault::Unknown:
    case dos::FileFault::NotFound:  // the search tells more: missing, or a directory
      break;
  }
  return detailText(language, otherwise);
}

std::string describeFileFault(dos::DosServices& dos, Language language, std::string_view name, Detail otherwise,
                              std::uint32_t neededSize) {
  if (auto known = knownFault(dos, language)) return *known;
  if (isPattern(name)) return detailText(language, otherwise);
  const auto tooShortOr = [&](std::uint64_t size) {
    if (size >= neededSize) return detailText(language, otherwise);
    return detailText(language, Detail::TooShort, {std::to_string(size), std::to_string(neededSize)});
  };
  const std::optional<dos::FoundEntry> entry = findEntry(dos, name);
  if (!entry) {
    // The search holds to 8.3 names; opening also finds a longer host name,
    // so ask by the lookup the open used before calling the file missing.
    if (const auto version = dos.fileVersion(name)) return tooShortOr(version->size);
    if (dos.hostNameOf(name)) return detailText(language, otherwise);
    return detailText(language, Detail::Missing);
  }
  if (entry->attribute & dos::kAttrDirectory) return detailText(language, Detail::Directory);
  if (entry->attribute & dos::kAttrReadOnly) return detailText(language, Detail::ReadOnly);
  return tooShortOr(entry->size);
}

std::string describeCreateFault(dos::DosServices& dos, Language language, std::string_view name) {
  if (auto known = knownFault(dos, language)) return *known;
  const std::optional<dos::FoundEntry> entry = isPattern(name) ? std::nullopt : findEntry(dos, name);
  // A file not there yet is what creating expects, not a reason.
  if (entry && (entry->attribute & dos::kAttrDirectory)) return detailText(language, Detail::Directory);
  if (entry && (entry->attribute & dos::kAttrReadOnly)) return detailText(language, Detail::ReadOnly);
  return detailText(language, Detail::CannotBeCreated);
}

}  // namespace kinetor::compiler
