// The operating-system services KINETOR relies on, as a DOS program sees them:
// one drive, upper-case 8.3 names, attributes, text and binary files, the
// command processor and a critical-error hook. Every implementation (the POSIX
// one, the test double) behaves the same at this seam; no host path or errno
// crosses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_identity.h"
#include "core/try_allocate.h"
#include "dos/dos_path.h"

namespace kinetor::dos {

// The longest line the command processor runs, the blank and the file
// argument included.
inline constexpr std::size_t kMaxCommandLine = 123;

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// One result of a directory search (DOS 4Eh/4Fh). `searchState` belongs to the
// services: callers pass the same record to findNextEntry untouched.
struct FoundEntry {
  std::uint8_t searchState[21] = {};
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size = 0;
  char name[13] = {};  // up to 8 + "." + 3 characters, zero-terminated
};

enum class OpenMode : std::uint8_t {
  ReadWriteText,    // "r+t": existing file; CR dropped on input, 0x1A ends the text
  ReadWriteBinary,  // "r+b": existing file
  CreateBinary,     // "w+b": created or emptied
};

// Why the last file call failed, as far as the services can tell: what DOS
// function 59h (extended error) gives a program, for messages only.
enum class FileFault : std::uint8_t {
  Unknown,           // nothing more is known
  NotFound,          // the file (or a directory on its path) does not exist
  AccessDenied,      // permission denied
  TooManyOpenFiles,  // no handle left
  NotRegularFile,    // a device, a pipe or a socket stands under the name
  ReadOnly,          // the file may not be written, which opening for update needs
  DiskFull,          // a write found no room
  TooLarge,          // a write went past the file-size limit (ulimit -f)
};

// An open file; closing is destruction. Results follow the DOS conventions:
// whole items moved, 0 for success.
class DosFile {
 public:
  virtual ~DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Number of whole items moved; callers pass count 1 and test for 0.
  virtual std::size_t readBlock(void* buffer, std::size_t itemSize, std::size_t count) = 0;
  virtual std::size_t writeBlock(const void* buffer, std::size_t itemSize, std::size_t count) = 0;
  // Position from the start of the file: 0 on success.
  virtual int seekFile(std::uint32_t offset) = 0;
  // At most size - 1 characters, the line feed kept, zero-terminated; false
  // (buffer untouched) when the text ends, or a read fails, before the line's
  // first character.
  virtual bool readLine(char* buffer, int size) = 0;
  // For a file from createReplacement: makes the new content the file's, whole
  // (put in place of the old one in one step). 0 on success. A replacement
  // destroyed without a successful commit leaves the old file as it was and
  // nothing of its own behind. For other files: nothing to do.
  virtual int commit() = 0;
  // The host file this is: an open file's own; for a replacement, the file
  // its commit would replace (through a link, the file the link names), none
  // while nothing stands there. None where the services cannot tell.
  virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
  // Why the last write failed, where the host said.
  virtual FileFault writeFault() const { return FileFault::Unknown; }

 protected:
  DosFile() = default;
};


// Called inside a failing system call: errorCode is the DOS error (not used),
// status bit 15 is 0 for a disk, 1 for another device. The call then fails.
using CriticalErrorHandler = std::function<void(std::uint8_t errorCode, std::uint16_t status)>;

class DosServices;

// Keeps a critical-error handler installed while it lives, then puts back the
// one it replaced, so a handler cannot outlive what it refers to. Guards end
// in the reverse order of their installs, as scopes do.
class [[nodiscard]] CriticalErrorGuard {
 public:
  CriticalErrorGuard(DosServices& dos, CriticalErrorHandler previous)
      : dos_(&dos), previous_(std::move(previous)) {}
  CriticalErrorGuard(CriticalErrorGuard&& other) noexcept
      : dos_(std::exchange(other.dos_, nullptr)), previous_(std::move(other.previous_)) {}
  CriticalErrorGuard(const CriticalErrorGuard&) = delete;
  CriticalErrorGuard& operator=(const CriticalErrorGuard&) = delete;
  CriticalErrorGuard& operator=(CriticalErrorGuard&&) = delete;
  ~CriticalErrorGuard();

 private:
  DosServices* dos_;
  CriticalErrorHandler previous_;
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  // Directory search: 0 while an entry was found, non-zero when none is left.
  // Pattern "*.*" with mask 0x10 gives ordinary files and directories, "." and
  // ".." included (not in a root), hidden and system files not.
  virtual int findFirstEntry(std::string_view pattern, std::uint8_t attributeMask,
                             FoundEntry& entry) = 0;
  virtual int findNextEntry(FoundEntry& entry) = 0;

  // The search a listing of directories and of the files matching
  // `filePattern` makes: findFirstEntry("*.*", 0x10) less the other files,
  // which services may then leave unexamined. Directories found this way
  // carry no time. Use findNextListed with the same pattern for the rest.
  virtual int findFirstListed(std::string_view filePattern, FoundEntry& entry) {
    return skipUnlisted(filePattern, findFirstEntry("*.*", kAttrDirectory, entry), entry);
  }
  virtual int findNextListed(std::string_view filePattern, FoundEntry& entry) {
    return skipUnlisted(filePattern, findNextEntry(entry), entry);
  }

  virtual std::uint8_t getCurrentDrive() = 0;  // 0 = A
  // Returns the number of logical drives; an invalid drive changes nothing.
  virtual std::uint8_t selectDrive(std::uint8_t drive) = 0;
  // 0, or -1 when the path does not exist.
  virtual int changeDirectory(std::string_view path) = 0;
  // "C:\" and the path below the root; nothing when that needs bufferSize
  // characters or more.
  virtual std::optional<std::string> getCurrentDirectory(int bufferSize = 80) = 0;

  // The handler stays installed until the guard goes.
  [[nodiscard]] CriticalErrorGuard installCriticalErrorHandler(CriticalErrorHandler handler) {
    return CriticalErrorGuard(*this, exchangeCriticalErrorHandler(std::move(handler)));
  }
  virtual std::uint32_t freeMemory() = 0;

  // Runs the line through the command processor; 0 when it ends, -1 with
  // nothing run when there is no command processor, the line (with the
  // blank and the file argument) is over kMaxCommandLine characters or
  // memory is short. `fileArgument`, when given, is a DOS file
  // name appended to the line after one blank; the services hand it to the
  // child as the host file it names, quoted, so no file name can run a command.
  virtual int runCommand(std::string_view line, std::string_view fileArgument = {}) = 0;
  // Runs this program itself again (as DOS loads a program by its own path)
  // with the word `command` and then the host file the DOS name
  // `fileArgument` stands for, in the foreground as runCommand's children
  // run. A run that fails (its status not 0) keeps what it said on its error
  // output on view below the screen until a key is typed. 0 when it ended
  // well, 1 when it did not, -1 when it could not be started.
  virtual int runThisProgram(std::string_view command, std::string_view fileArgument) {
    (void)command;
    (void)fileArgument;
    return -1;
  }
  // "NAME=value": adds or replaces the variable for every later child. -1 on failure.
  virtual int setEnvironmentVariable(std::string_view assignment) = 0;

  virtual std::unique_ptr<DosFile> openFile(std::string_view name, OpenMode mode) = 0;
  // A new content for `name`, written beside it and put in place by commit().
  // Fails (nothing) where "w+b" would: a read-only existing file, no directory.
  virtual std::unique_ptr<DosFile> createReplacement(std::string_view name) = 0;
  // The same for a file made from `source`, an existing file whose name less
  // its last characters is `name` (the KX file beside its script). The new
  // file takes the source's host name cut the same way, or the name of an
  // existing file that differs from that only in letter case; an alias never
  // names it, since on a host with names of its own an alias can stand for
  // another file. Where the cut does not apply, the same as createReplacement.
  virtual std::unique_ptr<DosFile> createReplacementFor(std::string_view name, std::string_view source) = 0;
  // The host name createReplacementFor(name, source) gives its file, made
  // yet or not: what a listing of the folder shows for it.
  virtual std::optional<std::string> hostNameFor(std::string_view name, std::string_view source) = 0;
  // Why the last openFile or createReplacement that failed did so.
  virtual FileFault lastFileFault() { return FileFault::Unknown; }

  // When the file `name` was last written, as a number that orders the
  // writes of this services' files: the DOS date and time of its directory
  // entry (two-second steps), or finer where the host keeps more. Nothing
  // when no file has that name.
  virtual std::optional<std::int64_t> modificationTime(std::string_view name) {
    FoundEntry entry;
    if (name.find_first_of("*?") != std::string_view::npos || findFirstEntry(name, 0, entry) != 0) {
      return std::nullopt;
    }
    return (std::int64_t{entry.date} << 16) | entry.time;
  }

  // What tells one content of the file `name` from the next, as far as the
  // directory says without opening it: when it was last written, its size
  // and which file it is (a save by rename within one tick of the file
  // system's clock is another file). Nothing when no file has that name.
  struct FileVersion {
    std::int64_t written = 0;  // as modificationTime gives it
    std::uint64_t size = 0;
    FileIdentity identity;
    bool operator==(const FileVersion&) const = default;
  };
  virtual std::optional<FileVersion> fileVersion(std::string_view name) {
    const std::optional<std::int64_t> written = modificationTime(name);
    if (!written) return std::nullopt;
    FileVersion version;
    version.written = *written;
    return version;
  }

  // The name the host gives the existing file `name` (a DOS path): the name
  // its folder holds it under, whatever name found it. Nothing when there is
  // no such file.
  virtual std::optional<std::string> hostNameOf(std::string_view name) = 0;

  // A block of memory (DOS function 48h): null when there is not that much,
  // never an exception.
  virtual std::unique_ptr<std::uint8_t[]> allocateMemory(std::size_t bytes) { return tryAllocateBytes(bytes); }

  // The running program's full path in DOS form, as DOS gives it to a program:
  // drive, directories and the program file with its extension.
  virtual std::string programPath() = 0;

 protected:
  // Installs `handler` (none when empty) and returns the one it replaces.
  virtual CriticalErrorHandler exchangeCriticalErrorHandler(CriticalErrorHandler handler) = 0;

 private:
  friend class CriticalErrorGuard;

  int skipUnlisted(std::string_view filePattern, int found, FoundEntry& entry) {
    while (found == 0 && !(entry.attribute & kAttrDirectory) && !matchesDosPattern(filePattern, entry.name)) {
      found = findNextEntry(entry);
    }
    return found;
  }
};

inline CriticalErrorGuard::~CriticalErrorGuard() {
  if (dos_) dos_->exchangeCriticalErrorHandler(std::move(previous_));
}

}  // namespace kinetor::dos
