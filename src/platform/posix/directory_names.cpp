/*
 * Turns a host directory into paired host and DOS names and answers lookups on them. A call to
 * names() or listing() takes the directory's status first, then reads its entries, fetches the
 * directory's alias memory and builds an immutable DirectoryNames, which callers share with the
 * cache. The two caches are separate vectors but use the same AliasMemories, so a name aliased
 * through one keeps its alias through the other. Taking the status before the reading matters: a
 * change made meanwhile shows up as different times at the next call.
 */
#include "platform/posix/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <new>

#include "dos/dos_path.h"
#include "platform/posix/host_context.h"
#include "dos/short_names.h"

namespace kinetor::platform {

// hostNames_ is declared before dosNames_, so it is already filled when the short names are made
// from it; the parameter itself has been moved from by then.
DirectoryNames::DirectoryNames(std::vector<std::string> hostNames)
    : hostNames_(std::move(hostNames)), dosNames_(dos::assignShortNames(hostNames_)) {
  index();
}

DirectoryNames::DirectoryNames(std::vector<std::string> hostNames, dos::AliasMemory& memory,
                               std::shared_ptr<const DirectoryNames> previous, std::vector<unsigned char> types)
    : hostNames_(std::move(hostNames)), types_(std::move(types)) {
  dos::HeldPlainName heldPlainName;
  if (previous) {
    // The callback owns the previous listing, and it is moved on into assignShortNames, so this
    // constructor keeps no reference of its own to the older names.
    heldPlainName = [previous = std::move(previous)](const std::string& hostName) {
      const auto index = previous->findHostName(hostName);
      // A host name held its plain name if the previous listing had it and showed it under itself,
      // letter case aside; a new name, or one shown under an alias, did not.
      return index && dos::equalsIgnoringCase(previous->dosName(*index), hostName);
    };
  }
  dosNames_ = dos::assignShortNames(hostNames_, memory, std::move(heldPlainName));
  index();
}

// Fills the three hash maps, whose keys are views into this object's own string vectors. Those
// vectors must not change afterwards: a reallocation would move short strings and leave the keys
// dangling.
void DirectoryNames::index() {
  byHostName_.reserve(hostNames_.size());
  byDosName_.reserve(hostNames_.size());
  const auto aliased = [&](std::size_t i) { return !dos::equalsIgnoringCase(dosNames_[i], hostNames_[i]); };
  for (std::uint32_t i = 0; i < hostNames_.size(); ++i) {
    byHostName_.emplace(hostNames_[i], i);
    byDosName_.emplace(dosNames_[i], i);
    // Only entries shown under an alias get a folded long name; for the others the folded host
    // name is already their DOS name in upper case.
    if (aliased(i)) foldedLongNames_.push_back(dos::upperAscii(hostNames_[i]));
  }
  // Filled after the vector stops growing, so the views stay valid.
  std::size_t folded = 0;
  for (std::uint32_t i = 0; i < hostNames_.size(); ++i) {
    if (!aliased(i)) continue;
    // Both loops skip the same entries, so the counter stays in step with the order in which the
    // folded names were pushed.
    const auto [it, inserted] = byFoldedLongName_.emplace(foldedLongNames_[folded++], i);
    // Host names that differ only in case share one key, and the smallest in byte order takes it
    // whatever order the directory gave: of "Longname.text" and "LONGNAME.text" the second wins,
    // as 'O' sorts before 'o'.
    if (!inserted && hostNames_[i] < hostNames_[it->second]) it->second = i;
  }
}

std::optional<std::size_t> DirectoryNames::findHostName(std::string_view hostName) const {
  const auto it = byHostName_.find(hostName);
  if (it == byHostName_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> DirectoryNames::resolve(std::string_view component) const {
  // The exact name goes first, so that each of several host names differing only in case can still
  // be reached by its own spelling.
  if (auto exact = findHostName(component)) return exact;
  const std::string folded = dos::upperAscii(component);
  if (const auto it = byDosName_.find(folded); it != byDosName_.end()) return it->second;
  if (const auto it = byFoldedLongName_.find(folded); it != byFoldedLongName_.end()) return it->second;
  return std::nullopt;
}

// Names and types are appended together, so the same index fits both vectors. A failure drops the
// names read so far, but `types` may keep what was already appended.
std::optional<std::vector<std::string>> readHostDirectory(int directoryFd, platform::HostContext& context,
                                                          std::vector<unsigned char>* types, bool* deviceFailure,
                                                          const std::function<bool(std::string_view, unsigned char)>& keep) {
  const auto failed = [&](int error) {
    // No memory for the reading is no memory, not an unreadable directory.
    if (error == ENOMEM) throw std::bad_alloc();
    const bool critical = context.report(error, false);
    if (deviceFailure) *deviceFailure = critical;
    return std::nullopt;
  };
  if (const int error = context.injected(platform::HostCall::ReadDirectory)) return failed(error);
  // Opening "." gives a descriptor with a read position of its own, so the reading starts at the
  // first entry and closedir leaves the caller's descriptor open.
  const int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  DIR* directory = ::fdopendir(fd);
  if (!directory) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  std::vector<std::string> names;
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart; it is
    // cleared each round because the calls in the loop body may set it.
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (!entry) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (keep && !keep(name, entry->d_type)) continue;
    names.emplace_back(name);
    if (types) types->push_back(entry->d_type);
  }
  ::closedir(directory);
  if (error != 0) return failed(error);
  return names;
}

// The birth time stays zero where statx cannot give one, and then device and inode alone identify
// the directory.
AliasMemories::Key AliasMemories::keyOf(int directoryFd, const struct stat& status) {
  Key key{status.st_dev, status.st_ino, 0, 0};
  struct statx birth;
  if (::statx(directoryFd, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME)) {
    key.bornSeconds = birth.stx_btime.tv_sec;
    key.bornNanoseconds = birth.stx_btime.tv_nsec;
  }
  return key;
}

// Creates an empty memory on first use. References into a std::map stay valid as other keys are
// added, which the cache entries rely on when they keep the memory's address.
dos::AliasMemory& AliasMemories::of(int directoryFd, const struct stat& status) {
  return memories_[keyOf(directoryFd, status)];
}

bool AliasMemories::remembersAnyCaseOf(int directoryFd, const struct stat& status, std::string_view name) const {
  if (memories_.empty()) return false;
  // Looked up with find, so that merely asking does not create a memory for a directory that was
  // never listed.
  const auto it = memories_.find(keyOf(directoryFd, status));
  return it != memories_.end() && it->second.remembersAnyCaseOf(name);
}

std::optional<std::string> firstCaseVariant(int directoryFd, std::string_view name) {
  std::vector<std::size_t> letters;
  // Only ASCII letters are varied; every other byte must match as given.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
  }
  constexpr std::size_t kLettersLookedUp = 8;
  if (letters.size() <= kLettersLookedUp) {
    // Variant number v has the lower-case letter where its bit is set, the
    // first letter the highest bit: counting up is byte order.
    std::string variant(name);
    for (std::uint32_t v = 0; v < (1u << letters.size()); ++v) {
      for (std::size_t k = 0; k < letters.size(); ++k) {
        const char c = name[letters[k]];
        // For "a1b" the letters are at 0 and 2, so v runs from 0 to 3 and tries "A1B", "A1b",
        // "a1B", "a1b"; with v = 1 the first letter tests bit 1 (clear, upper) and the second bit
        // 0 (set, lower).
        const bool lowerCase = (v >> (letters.size() - 1 - k)) & 1;
        variant[letters[k]] = lowerCase ? kinetor::lowerAscii(c) : kinetor::upperAscii(c);
      }
      struct stat status;
      // Links are not followed, so a link whose target is gone still counts as an existing name.
      if (::fstatat(directoryFd, variant.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return variant;
    }
    return std::nullopt;
  }
  const int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* directory = ::fdopendir(fd);
  if (!directory) {
    const int error = errno;
    ::close(fd);
    if (error == ENOMEM) throw std::bad_alloc();
    return std::nullopt;
  }
  std::optional<std::string> first;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view found = entry->d_name;
    // The directory gives its names in no useful order, so the whole of it is read and the
    // smallest match kept.
    if (dos::equalsIgnoringCase(found, name) && (!first || found < *first)) first = std::string(found);
  }
  ::closedir(directory);
  return first;
}

AliasMemories& processAliasMemories() {
  static AliasMemories memories;
  return memories;
}

// Reads the directory twice: the first pass only gathers extensions, the second keeps the names
// showing one of them. The older listing is replaced only after both passes succeed, so a failed
// one leaves it in place.
std::shared_ptr<const DirectoryNames> DirectoryNameCache::listing(int directoryFd, platform::HostContext& context,
                                                                  const std::string& fileExtension,
                                                                  bool* deviceFailure) {
  struct stat status;
  if (::fstat(directoryFd, &status) != 0) {
    context.report(errno, false);
    return nullptr;
  }
  timespec readAt{};
  ::clock_gettime(CLOCK_REALTIME, &readAt);
  // First the extensions the listing shows: the files' own and every
  // directory's (an entry of unknown type may be one).
  std::set<std::string> shown = {fileExtension};
  // A link may lead to a directory, so its extension is gathered too.
  const auto directoryLike = [](unsigned char type) { return type == DT_DIR || type == DT_UNKNOWN || type == DT_LNK; };
  const auto collect = [&](std::string_view name, unsigned char type) {
    if (directoryLike(type)) shown.insert(dos::shownExtension(name));
    // Refusing every entry makes the first pass a mere visit that stores no names.
    return false;
  };
  if (!readHostDirectory(directoryFd, context, nullptr, deviceFailure, collect)) return nullptr;
  const auto showsOne = [&](std::string_view name, unsigned char) { return shown.contains(dos::shownExtension(name)); };
  std::vector<unsigned char> types;
  auto hostNames = readHostDirectory(directoryFd, context, &types, deviceFailure, showsOne);
  if (!hostNames) return nullptr;
  dos::AliasMemory& memory = memories_.of(directoryFd, status);
  std::shared_ptr<const DirectoryNames> previous;
  for (auto it = listings_.begin(); it != listings_.end(); ++it) {
    if (it->device != status.st_dev || it->inode != status.st_ino) continue;
    // A different memory means another directory now has this inode, so the old names say nothing
    // about it.
    if (it->memory == &memory) previous = std::move(it->names);
    listings_.erase(it);
    break;
  }
  auto names =
      std::make_shared<const DirectoryNames>(std::move(*hostNames), memory, std::move(previous), std::move(types));
  if (listings_.size() == kEntries) listings_.erase(listings_.begin());
  listings_.push_back({status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, readAt, &memory, names,
                       std::move(shown)});
  return names;
}

std::shared_ptr<const DirectoryNames> DirectoryNameCache::listedFor(int directoryFd, std::string_view name) {
  struct stat status;
  if (listings_.empty() || ::fstat(directoryFd, &status) != 0) return nullptr;
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  for (const Entry& entry : listings_) {
    if (entry.device != status.st_dev || entry.inode != status.st_ino) continue;
    // A name it finds is the one the grid showed, which the run's aliases
    // keep on its file; a miss is for the caller to read again.
    if (!same(entry.modified, status.st_mtim) || !same(entry.changed, status.st_ctim)) return nullptr;
    // An extension the listing did not gather means such names were left out, so it cannot answer
    // for them.
    return entry.extensions.contains(dos::shownExtension(name)) ? entry.names : nullptr;
  }
  return nullptr;
}

bool DirectoryNameCache::knows(int directoryFd, std::string_view name) {
  struct stat status;
  if (::fstat(directoryFd, &status) != 0) return false;
  // The times are not compared here: a cached reading counts even if the directory has changed
  // since.
  for (const Entry& entry : entries_) {
    if (entry.device == status.st_dev && entry.inode == status.st_ino) return true;
  }
  return memories_.remembersAnyCaseOf(directoryFd, status, name);
}

std::shared_ptr<const DirectoryNames> DirectoryNameCache::names(int directoryFd, platform::HostContext& context,
                                                                Reading reading, bool* deviceFailure) {
  struct stat status;
  if (::fstat(directoryFd, &status) != 0) {
    context.report(errno, false);
    return nullptr;
  }
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  std::shared_ptr<const DirectoryNames> previous;
  const dos::AliasMemory* previousMemory = nullptr;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->device != status.st_dev || it->inode != status.st_ino) continue;
    const bool unchanged = same(it->modified, status.st_mtim) && same(it->changed, status.st_ctim);
    // With whole seconds, a change at 100 is certain for a reading at 102 (101 < 102) but not for
    // one at 101, where a later change could carry the same timestamp.
    const bool certain = status.st_mtim.tv_sec + 1 < it->readAt.tv_sec && status.st_ctim.tv_sec + 1 < it->readAt.tv_sec;
    if (unchanged && (reading == Reading::Cached || (reading == Reading::IfUncertain && certain))) {
      // Moved to the back as the most recently used; it is taken out first because erase shifts
      // the entries behind it.
      Entry hit = std::move(*it);
      entries_.erase(it);
      entries_.push_back(std::move(hit));
      return entries_.back().names;
    }
    // The outdated entry goes before the reading, so a failed reading leaves nothing cached for
    // this directory.
    previous = std::move(it->names);
    previousMemory = it->memory;
    entries_.erase(it);
    break;
  }
  timespec readAt{};
  ::clock_gettime(CLOCK_REALTIME, &readAt);
  std::vector<unsigned char> types;
  auto hostNames = readHostDirectory(directoryFd, context, &types, deviceFailure);
  if (!hostNames) return nullptr;
  dos::AliasMemory& memory = memories_.of(directoryFd, status);
  if (previousMemory != &memory) previous.reset();
  auto names =
      std::make_shared<const DirectoryNames>(std::move(*hostNames), memory, std::move(previous), std::move(types));
  // The front entry is the least recently used; dropping it before the push keeps the cache within
  // kEntries.
  if (entries_.size() == kEntries) entries_.erase(entries_.begin());
  entries_.push_back({status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, readAt, &memory, names});
  return names;
}

}  // namespace kinetor::platform
