#include "platform/posix/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kinetor::platform {

HostIdentity::HostIdentity() : user_(::geteuid()), group_(::getegid()) {
  groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups_.size()), groups_.data());
  groups_.resize(static_cast<std::size_t>(std::max(count, 0)));
}

// Root could write anyway; for it a file is read-only when nobody may write
// it, as `chmod a-w` leaves it.
bool HostIdentity::mayWrite(mode_t mode, uid_t owner, gid_t ownerGroup) const {
  if (user_ == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (owner == user_) return (mode & S_IWUSR) != 0;
  if (ownerGroup == group_ || std::find(groups_.begin(), groups_.end(), ownerGroup) != groups_.end()) {
    return (mode & S_IWGRP) != 0;
  }
  return (mode & S_IWOTH) != 0;
}

bool writableByMode(const struct stat& status) {
  return HostIdentity().mayWrite(status.st_mode, status.st_uid, status.st_gid);
}

namespace {

bool diskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The start of every temporary's name for the target. The target's name is
// cut so that the whole name, with the process, counter and clock behind it
// (at most 35 more bytes), fits a directory entry of 255 bytes.
std::string temporaryPrefix(const std::string& targetName) {
  constexpr std::size_t kKeptTargetLength = 200;
  return "." + targetName.substr(0, kKeptTargetLength) + ".kinetor-";
}

// The one name every replacement of the target takes on its way into place.
// Its owner holds an flock on it from its making, so a name left unlocked is
// abandoned, and one look tells.
std::string temporaryNameOf(const std::string& targetName) {
  constexpr std::size_t kKeptTargetLength = 200;
  return "." + targetName.substr(0, kKeptTargetLength) + ".kinetor";
}

// Removes the temporary `name` when no running process holds it: true when
// the name is then free.
bool clearAbandonedTemporary(int directoryFd, const std::string& name) {
  HostFd fd(::openat(directoryFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno == ENOENT;
  struct stat opened;
  struct stat named;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // its process still runs
  // The name may have gone to another file since it was opened.
  if (::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return false;
  }
  return ::unlinkat(directoryFd, name.c_str(), 0) == 0;
}

}  // namespace

namespace {

// The process in a temporary's name, .TARGET.kinetor-PROCESS-COUNTER-CLOCK,
// of any target: 0 when the name is not of that form.
pid_t ownerOfAnyTemporary(const std::string& name) {
  const std::string marker = temporaryPrefix("").substr(1);  // ".kinetor-"
  const std::size_t at = name.rfind(marker);
  if (name.empty() || name[0] != '.' || at == std::string::npos || at < 2) return 0;
  const char* rest = name.c_str() + at + marker.size();
  long owner = 0;
  for (int field = 0; field < 3; ++field) {
    if (field > 0 && *rest++ != '-') return 0;
    if (*rest < '0' || *rest > '9') return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(rest, &end, 10);
    if (errno == ERANGE) return 0;
    if (field == 0) owner = value;
    rest = end;
  }
  return *rest == '\0' ? static_cast<pid_t>(owner) : 0;
}

}  // namespace

void removeAbandonedTemporaries(int directoryFd, const std::string& targetName, Abandoned kind) {
  const std::string prefix = temporaryPrefix(targetName);
  const int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* directory = ::fdopendir(fd);
  if (!directory) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    pid_t owner = 0;
    if (targetName.empty()) {
      owner = ownerOfAnyTemporary(name);
    } else if (name.compare(0, prefix.size(), prefix) == 0) {
      owner = static_cast<pid_t>(std::strtol(name.c_str() + prefix.size(), nullptr, 10));
    }
    if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat status;
    if (::fstatat(directoryFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (kind == Abandoned::Files && S_ISREG(status.st_mode)) ::unlinkat(directoryFd, name.c_str(), 0);
    if (kind == Abandoned::Folders && S_ISDIR(status.st_mode)) {
      removeTemporaryFolder(directoryFd, name, kTemporaryInnerFolder);
    }
  }
  ::closedir(directory);
}

void removeTemporaryFolder(int directoryFd, const std::string& name, const std::string& inner) {
  const int fd = ::openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return;
  }
  // Only files are made in it, and the one inner folder; another folder
  // someone put there keeps it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  for (const std::string& entryName : names) {
    if (!inner.empty() && entryName == inner) removeTemporaryFolder(fd, entryName, {});
    ::unlinkat(fd, entryName.c_str(), 0);
  }
  ::closedir(folder);
  ::unlinkat(directoryFd, name.c_str(), AT_REMOVEDIR);
}

std::string temporaryNameFor(const std::string& targetName, pid_t process, unsigned counter, long clock) {
  return temporaryPrefix(targetName) + std::to_string(process) + "-" + std::to_string(counter) + "-" +
         std::to_string(clock);
}

std::string temporaryNameFor(const std::string& targetName) {
  static unsigned counter = 0;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return temporaryNameFor(targetName, ::getpid(), ++counter, static_cast<long>(now % 1000000));
}

HostFile::HostFile(std::shared_ptr<HostContext> context, HostFd fd, bool textMode)
    : BufferedDosFile(textMode), context_(std::move(context)), fd_(std::move(fd)) {}

HostFile::HostFile(std::shared_ptr<HostContext> context, HostFd fd, Replacement replacement)
    : BufferedDosFile(false), context_(std::move(context)), fd_(std::move(fd)),
      replacement_(std::make_unique<Replacement>(std::move(replacement))) {}

HostFile::~HostFile() {
  if (replacement_ && !replacement_->temporaryName.empty()) {
    ::unlinkat(replacement_->directory.get(), replacement_->temporaryName.c_str(), 0);
  }
}

std::ptrdiff_t HostFile::readRaw(char* buffer, std::size_t size) {
  if (const int error = context_->injected(HostCall::Read)) {
    context_->report(error, false);
    return -1;
  }
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    context_->report(errno, false);
    return -1;
  }
}

bool HostFile::stepBack(std::size_t bytes) {
  if (::lseek(fd_.get(), -static_cast<off_t>(bytes), SEEK_CUR) >= 0) return true;
  context_->report(errno, true);
  return false;
}

std::size_t HostFile::writeRaw(const char* bytes, std::size_t size) {
  for (;;) {
    int error = context_->injected(HostCall::Write);
    if (error == 0) {
      const ssize_t put = ::write(fd_.get(), bytes, size);
      if (put > 0) return static_cast<std::size_t>(put);
      error = put == 0 ? ENOSPC : errno;
      if (error == EINTR) continue;
    }
    // A full disk is a short write, as DOS gives it; anything else may be a
    // device failure.
    if (!diskFull(error)) context_->report(error, true);
    writeFault_ = error == EFBIG ? dos::FileFault::TooLarge
                  : diskFull(error) ? dos::FileFault::DiskFull
                                    : dos::FileFault::Unknown;
    return 0;
  }
}

std::optional<FileIdentity> HostFile::identity() const {
  if (replacement_) return replacement_->replaced;
  struct stat status;
  if (::fstat(fd_.get(), &status) != 0) return std::nullopt;
  return identityOf(status);
}

int HostFile::seekFile(std::uint32_t offset) {
  discardReadAhead();
  if (const int error = context_->injected(HostCall::Seek)) {
    context_->report(error, false);
    return -1;
  }
  if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    context_->report(errno, false);
    return -1;
  }
  return 0;
}

bool HostFile::linkAs(const std::string& name) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd_.get());
  return ::linkat(AT_FDCWD, procPath.c_str(), replacement_->directory.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool HostFile::linkTemporary() {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temporaryNameFor(replacement_->targetName);
    if (linkAs(name)) {
      replacement_->temporaryName = std::move(name);
      return true;
    }
    if (errno != EEXIST) {
      context_->report(errno, true);
      return false;
    }
  }
  return false;
}

// Swaps the names rather than renaming over the old file, then drops the old
// content: ext4 writes a file renamed over another out at once (its guard for
// programs that do not sync), which costs more than a whole compile's writes.
// Where the file system cannot swap, a plain rename does the same in one step.
int HostFile::putInPlace() {
  const int directory = replacement_->directory.get();
  const char* temporary = replacement_->temporaryName.c_str();
  const char* target = replacement_->targetName.c_str();
  // The old content goes under the temporary's name for a moment: locked, so
  // that no other replacement takes it for abandoned and then loses its own
  // temporary to the unlink below.
  HostFd old(::openat(directory, target, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (old) ::flock(old.get(), LOCK_EX | LOCK_NB);
  if (::renameat2(directory, temporary, directory, target, RENAME_EXCHANGE) == 0) {
    // A kill before this leaves the old content under the hidden name, which
    // the next commit clears.
    ::unlinkat(directory, temporary, 0);
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) return errno;
  return ::renameat(directory, temporary, directory, target) == 0 ? 0 : errno;
}

// Writes go straight to the kernel, so the content is complete here. It is not
// forced to the disk: a KX file is a build product that a compile makes again,
// and the rename alone already keeps a crash or a kill from leaving a mix of
// old and new.
int HostFile::commit() {
  if (!replacement_) return 0;
  // A process killed (SIGKILL, a crash) between naming its temporary and
  // putting it in place left the name: its next compile here clears it.
  const int directory = replacement_->directory.get();
  const std::string sharedName = temporaryNameOf(replacement_->targetName);
  const bool sharedNameFree = clearAbandonedTemporary(directory, sharedName);
  if (!replacement_->temporaryName.empty()) {
    removeAbandonedTemporaries(directory, replacement_->targetName, Abandoned::Files);
  }
  const TerminationSignalsHeld held;
  int error = context_->injected(HostCall::Rename);
  if (error == 0 && replacement_->temporaryName.empty()) {
    // Nothing stands under the target's name yet: the unnamed file takes it
    // in one step.
    if (linkAs(replacement_->targetName)) {
      replacement_.reset();
      return 0;
    }
    if (errno != EEXIST) error = errno;
  }
  if (error == 0 && replacement_->temporaryName.empty()) {
    if (sharedNameFree && linkAs(sharedName)) {
      replacement_->temporaryName = sharedName;
    } else {
      // Another replacement of the same file is under way: a name of our
      // own, and those that such contention left are looked for.
      removeAbandonedTemporaries(directory, replacement_->targetName, Abandoned::Files);
      if (!linkTemporary()) return -1;
    }
  }
  if (error == 0) error = putInPlace();
  if (error != 0) {
    context_->report(error, true);
    return -1;  // the destructor removes the temporary
  }
  replacement_->temporaryName.clear();
  replacement_.reset();
  return 0;
}

}  // namespace kinetor::platform
