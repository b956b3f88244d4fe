// The names of one host directory with their DOS names, built in one pass and
// looked up by hash; a small cache of them keyed by the directory's identity
// and modification time; and, beyond the cache, each directory's aliases for
// the rest of the run.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/short_names.h"

namespace kinetor::platform {

class HostContext;

class DirectoryNames {
 public:
  // As on the directory's first listing in a run.
  explicit DirectoryNames(std::vector<std::string> hostNames);
  // Keeping and extending the directory's remembered aliases; `previous` is
  // its last listing when that is still at hand, let go of as soon as the
  // plain names are settled.
  DirectoryNames(std::vector<std::string> hostNames, dos::AliasMemory& memory,
                 std::shared_ptr<const DirectoryNames> previous, std::vector<unsigned char> types = {});
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;

  std::size_t size() const { return hostNames_.size(); }
  const std::string& hostName(std::size_t index) const { return hostNames_[index]; }
  const std::string& dosName(std::size_t index) const { return dosNames_[index]; }
  // The entry's type as the directory gave it (DT_UNKNOWN when it gave none).
  unsigned char type(std::size_t index) const { return index < types_.size() ? types_[index] : 0; }

  std::optional<std::size_t> findHostName(std::string_view hostName) const;
  // A name given to open or enter: the exact host name, else the entry whose
  // DOS name it is (any case), else a host name shown under an alias that is
  // equal to it ignoring case (the first in byte order).
  std::optional<std::size_t> resolve(std::string_view component) const;

 private:
  void index();

  std::vector<std::string> hostNames_;
  std::vector<std::string> dosNames_;
  std::vector<unsigned char> types_;
  std::vector<std::string> foldedLongNames_;  // upper-cased host names of aliased entries
  std::unordered_map<std::string_view, std::uint32_t> byHostName_;
  std::unordered_map<std::string_view, std::uint32_t> byDosName_;
  std::unordered_map<std::string_view, std::uint32_t> byFoldedLongName_;
};

// Reads the entries of an open directory ("." and ".." left out), and with
// each its type as the directory gives it (DT_UNKNOWN where it gives none)
// when `types` is given. Nothing when reading failed; a device failure has
// then been reported.
std::optional<std::vector<std::string>> readHostDirectory(int directoryFd, platform::HostContext& context,
                                                          std::vector<unsigned char>* types = nullptr,
                                                          bool* deviceFailure = nullptr,
                                                          const std::function<bool(std::string_view, unsigned char)>& keep = {});

// The first of the letter-case variants of `name` in `directoryFd` in byte
// order (upper before lower case at each letter), `name` itself included:
// what an 8.3 name opens on a first listing when it is not there as written.
// Up to 256 variants are looked for one by one; a longer name costs one
// pass over the directory's names. Nothing when none exists.
std::optional<std::string> firstCaseVariant(int directoryFd, std::string_view name);

// The dos::AliasMemory of every directory listed in this run, by device, inode
// and birth time where the file system keeps one: a directory made where a
// removed one was, often on the same inode, starts afresh.
class AliasMemories {
 public:
  dos::AliasMemory& of(int directoryFd, const struct stat& status);
  // Whether this run remembers a name of the directory equal to `name`
  // ignoring case.
  bool remembersAnyCaseOf(int directoryFd, const struct stat& status, std::string_view name) const;

 private:
  struct Key {
    dev_t device;
    ino_t inode;
    std::int64_t bornSeconds;
    std::uint32_t bornNanoseconds;
    auto operator<=>(const Key&) const = default;
  };
  static Key keyOf(int directoryFd, const struct stat& status);
  std::map<Key, dos::AliasMemory> memories_;
};

// The one the program's DOS services share, so they agree on every alias.
AliasMemories& processAliasMemories();

class DirectoryNameCache {
 public:
  explicit DirectoryNameCache(AliasMemories& memories = processAliasMemories()) : memories_(memories) {}

  enum class Reading : std::uint8_t {
    Cached,         // from the cache when the directory's times are unchanged
    IfUncertain,    // read again when it changed within a second of the last read,
                    // where a coarse timestamp could hide a change
    Fresh,          // always read again
  };
  // Nothing when the directory cannot be read; `deviceFailure`, when given,
  // then tells a device failure from a directory that may not be read.
  std::shared_ptr<const DirectoryNames> names(int directoryFd, platform::HostContext& context,
                                              Reading reading = Reading::Cached, bool* deviceFailure = nullptr);
  // The names a listing of the directories and of the files that show
  // `fileExtension` needs, and only those: the entries that show one of the
  // extensions those show, which alone bear on their DOS names (see
  // short_names.h). Its memory does not grow with the directory's other
  // files. Read afresh each time; the last listing of each directory is kept
  // for the next one's plain-name rule.
  std::shared_ptr<const DirectoryNames> listing(int directoryFd, platform::HostContext& context,
                                                const std::string& fileExtension, bool* deviceFailure = nullptr);

  // The last listing's names when the directory has not changed since and
  // they hold every name that shows `name`'s extension: enough to resolve
  // it as the whole directory's names would. A miss proves nothing.
  std::shared_ptr<const DirectoryNames> listedFor(int directoryFd, std::string_view name);

  // Whether this run knows enough of the directory's names to bear on `name`
  // (a full listing cached, or a letter-case variant of it remembered): then
  // they, not a first listing's rules, say what it opens or shows as.
  bool knows(int directoryFd, std::string_view name);

 private:
  struct Entry {
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;
    timespec readAt;
    const dos::AliasMemory* memory;  // tells a directory made on a reused inode from the one listed
    std::shared_ptr<const DirectoryNames> names;
    std::set<std::string> extensions = {};  // a listing's: the extensions its names are all of
  };
  static constexpr std::size_t kEntries = 8;
  AliasMemories& memories_;
  std::vector<Entry> entries_;  // most recently used last
  std::vector<Entry> listings_;  // the same for listing()
};

}  // namespace kinetor::platform
