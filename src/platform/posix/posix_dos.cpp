#include "platform/posix/posix_dos.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/posix/host_fd.h"
#include "platform/posix/host_file.h"
#include "platform/posix/host_memory.h"
#include "platform/posix/posix_command.h"
#include "dos/directory_search.h"
#include "dos/dos_time.h"
#include "dos/short_names.h"

namespace kinetor::platform {

namespace {

constexpr std::uint8_t kDriveC = 2;
constexpr std::uint8_t kDriveCount = 3;  // A to C, as a one-disk PC shows

std::string joinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// A host path as the user would write it: one below the current directory
// without its "./".
std::string userHostPath(const std::string& directory, std::string_view name) {
  std::string path = joinHost(directory, name);
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}

void setDosTimestamp(dos::FoundEntry& entry, std::time_t when) {
  std::tm local{};
  if (!::localtime_r(&when, &local)) return;
  const dos::DosTimestamp stamp = dos::dosTimestamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                    local.tm_hour, local.tm_min, local.tm_sec);
  entry.date = stamp.date;
  entry.time = stamp.time;
}

// The extension every name a pattern matches has ("*.KXS": KXS); empty when
// it takes several.
std::string extensionOfPattern(const std::string& pattern) {
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string::npos || pattern.find_first_of("*?", dot) != std::string::npos) return {};
  return dos::upperAscii(pattern.substr(dot + 1));
}

// What a host error says of a file, where it says anything.
std::optional<dos::FileFault> faultOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return dos::FileFault::NotFound;
    case EACCES:
    case EPERM:
      return dos::FileFault::AccessDenied;
    case EMFILE:
    case ENFILE:
      return dos::FileFault::TooManyOpenFiles;
    default:
      return std::nullopt;
  }
}

// A name's DOS form when its directory cannot be read: what it would get alone.
std::string shortNameAlone(const std::string& hostName) { return dos::assignShortNames({hostName}).front(); }

}  // namespace

PosixDos::PosixDos() : context_(std::make_shared<HostContext>()) {}
PosixDos::~PosixDos() = default;

void PosixDos::injectHostError(HostCall call, int nthCall, int error) { context_->inject(call, nthCall, error); }

dos::CriticalErrorHandler PosixDos::exchangeCriticalErrorHandler(dos::CriticalErrorHandler handler) {
  return context_->exchangeHandler(std::move(handler));
}

void PosixDos::noteFault(int error) {
  if (const auto known = faultOf(error)) lastFault_ = *known;
}

std::optional<std::string> PosixDos::findInDirectory(const std::string& directory, std::string_view component) {
  struct stat status;
  const std::string exact = joinHost(directory, component);
  if (::fstatat(AT_FDCWD, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return std::string(component);
  if (errno != ENOENT) {
    // A directory that cannot be searched hides every name in it.
    noteFault(errno);
    context_->report(errno, false);
    return std::nullopt;
  }
  HostFd fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    noteFault(errno);
    context_->report(errno, false);
    return std::nullopt;
  }
  // An 8.3 name that is no alias can only be one of its letter-case
  // variants: looked for directly, unless this run knows the directory's
  // names already and they say which variant it opens.
  const std::string wanted(component);
  if (dos::isValidShortName(wanted) && wanted.find('~') == std::string::npos && !names_.knows(fd.get(), wanted)) {
    auto variant = firstCaseVariant(fd.get(), wanted);
    if (!variant) lastFault_ = dos::FileFault::NotFound;
    return variant;
  }
  // The grid's last listing, when it covers the name: no reading at all.
  if (const auto listed = names_.listedFor(fd.get(), wanted)) {
    if (const auto index = listed->resolve(component)) return listed->hostName(*index);
  }
  // A name made within the timestamp granularity of the cached listing is
  // found by reading once more.
  using Reading = DirectoryNameCache::Reading;
  for (const Reading reading : {Reading::Cached, Reading::IfUncertain}) {
    const auto names = names_.names(fd.get(), *context_, reading);
    if (!names) return std::nullopt;
    if (const auto index = names->resolve(component)) return names->hostName(*index);
  }
  lastFault_ = dos::FileFault::NotFound;
  return std::nullopt;
}

std::optional<std::string> PosixDos::resolveDirectory(const dos::DosPath& path, std::size_t componentCount) {
  if (path.drive && *path.drive != kDriveC) return std::nullopt;
  std::string directory = path.fromRoot ? "/" : ".";
  for (std::size_t i = 0; i < componentCount; ++i) {
    const std::string& component = path.components[i];
    if (component == ".") continue;
    if (component == "..") {
      if (directory != "/") directory = joinHost(directory, "..");
      continue;
    }
    const auto host = findInDirectory(directory, component);
    if (!host) return std::nullopt;
    directory = joinHost(directory, *host);
  }
  return directory;
}

std::optional<PosixDos::Location> PosixDos::locate(std::string_view dosPath) {
  const auto path = dos::parseDosPath(dosPath);
  if (!path || path->components.empty()) return std::nullopt;
  const std::string& leaf = path->components.back();
  if (leaf == "." || leaf == ".." || leaf.find_first_of("*?") != std::string::npos) return std::nullopt;
  auto directory = resolveDirectory(*path, path->components.size() - 1);
  if (!directory) return std::nullopt;
  Location location{*directory, leaf, false};
  if (auto host = findInDirectory(location.directory, leaf)) {
    location.leaf = std::move(*host);
    location.exists = true;
  }
  return location;
}

// ---------------------------------------------------------------- search

int PosixDos::findFirstEntry(std::string_view pattern, std::uint8_t attributeMask, dos::FoundEntry& entry) {
  return startSearch(pattern, attributeMask, nullptr, entry);
}

int PosixDos::findFirstListed(std::string_view filePattern, dos::FoundEntry& entry) {
  const std::string files(filePattern);
  return startSearch("*.*", dos::kAttrDirectory, &files, entry);
}

int PosixDos::findNextListed(std::string_view, dos::FoundEntry& entry) { return findNextEntry(entry); }

int PosixDos::startSearch(std::string_view pattern, std::uint8_t attributeMask, const std::string* listedFiles,
                          dos::FoundEntry& entry) {
  const auto path = dos::parseDosPath(pattern);
  if (!path || path->components.empty()) return dos::kErrorPathNotFound;
  const std::string namePattern = path->components.back();
  const auto directory = resolveDirectory(*path, path->components.size() - 1);
  if (!directory) return dos::kErrorPathNotFound;
  HostFd fd(::open(directory->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat here;
  if (!fd || ::fstat(fd.get(), &here) != 0) {
    context_->report(errno, false);
    return dos::kErrorPathNotFound;
  }
  // A directory that can be entered but not read still has its way back:
  // only a device failure ends the search here.
  bool deviceFailure = false;
  // A listing that shows the files of one extension needs the names of the
  // others only as far as they bear on its own.
  const std::string listedExtension = listedFiles ? extensionOfPattern(*listedFiles) : std::string();
  const auto names = !listedExtension.empty()
                         ? names_.listing(fd.get(), *context_, listedExtension, &deviceFailure)
                         : names_.names(fd.get(), *context_, DirectoryNameCache::Reading::Fresh, &deviceFailure);
  if (!names && deviceFailure) return dos::kErrorPathNotFound;

  struct stat root;
  const bool isRoot = ::stat("/", &root) == 0 && here.st_dev == root.st_dev && here.st_ino == root.st_ino;
  struct statvfs fileSystem;
  const bool readOnlyFileSystem = ::fstatvfs(fd.get(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY);

  std::vector<dos::FoundEntry> entries;
  // Room for a usual directory at once, not grown and copied entry by entry.
  constexpr std::size_t kUsualEntries = 1024;
  entries.reserve(std::min<std::size_t>((names ? names->size() : 0) + 2, kUsualEntries));
  if (!isRoot && dos::searchWants(attributeMask, dos::kAttrDirectory)) {
    for (const char* dot : {".", ".."}) {
      if (!dos::matchesDosPattern(namePattern, dot)) continue;
      dos::FoundEntry& found = entries.emplace_back();
      found.attribute = dos::kAttrDirectory;
      setDosTimestamp(found, here.st_mtime);
      dos::setFoundName(found, dot);
    }
  }
  const std::size_t count = names ? names->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& hostName = names->hostName(i);
    const bool hidden = hostName.front() == '.';
    if (hidden && !(attributeMask & dos::kAttrHidden)) continue;
    if (!dos::matchesDosPattern(namePattern, names->dosName(i))) continue;
    const unsigned char type = names->type(i);
    std::uint8_t attribute = hidden ? dos::kAttrHidden : 0;
    // Sockets, pipes and devices are not files to DOS.
    if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) continue;
    if (listedFiles && type == DT_DIR) {
      // The entry's type says all a listing shows of a directory.
      attribute |= dos::kAttrDirectory;
      if (!dos::searchWants(attributeMask, attribute)) continue;
      dos::FoundEntry& found = entries.emplace_back();
      found.attribute = attribute;
      dos::setFoundName(found, names->dosName(i));
      continue;
    }
    if (listedFiles && type == DT_REG && !dos::matchesDosPattern(*listedFiles, names->dosName(i))) continue;
    struct stat status;
    int error = context_->injected(HostCall::Stat);
    if (error == 0 && ::fstatat(fd.get(), hostName.c_str(), &status, 0) != 0) error = errno;
    if (error != 0) {
      // A dangling link or a loop is skipped; a device failure ends the
      // listing with what was found before it.
      if (context_->report(error, false)) break;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      attribute |= dos::kAttrDirectory;
    } else if (S_ISREG(status.st_mode)) {
      if (listedFiles && !dos::matchesDosPattern(*listedFiles, names->dosName(i))) continue;
      attribute |= dos::kAttrArchive;
      if (readOnlyFileSystem || !identity_.mayWrite(status.st_mode, status.st_uid, status.st_gid)) {
        attribute |= dos::kAttrReadOnly;
      }
    } else {
      continue;
    }
    if (!dos::searchWants(attributeMask, attribute)) continue;
    dos::FoundEntry& found = entries.emplace_back();
    found.attribute = attribute;
    if (S_ISREG(status.st_mode)) {
      found.size = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), std::numeric_limits<std::uint32_t>::max()));
    }
    setDosTimestamp(found, status.st_mtime);
    dos::setFoundName(found, names->dosName(i));
  }
  return searches_.first(std::move(entries), entry);
}

int PosixDos::findNextEntry(dos::FoundEntry& entry) { return searches_.next(entry); }

// ---------------------------------------------------------------- drive and directory

std::uint8_t PosixDos::getCurrentDrive() { return kDriveC; }

std::uint8_t PosixDos::selectDrive(std::uint8_t) { return kDriveCount; }

int PosixDos::changeDirectory(std::string_view dosPath) {
  const auto path = dos::parseDosPath(dosPath);
  if (!path) return -1;
  const auto directory = resolveDirectory(*path, path->components.size());
  if (!directory) return -1;
  struct stat status;
  if (::stat(directory->c_str(), &status) != 0) {
    context_->report(errno, false);
    return -1;
  }
  if (!S_ISDIR(status.st_mode)) return -1;
  if (::chdir(directory->c_str()) != 0) {
    context_->report(errno, false);
    return -1;
  }
  return 0;
}

// A valid 8.3 name is its own DOS name unless a letter-case variant that
// sorts before it claims that (see short_names.h): only a name that needs an
// alias needs the directory's names.
std::string PosixDos::dosNameIn(int parentFd, const std::string& component) {
  if (dos::isValidShortName(component) && !names_.knows(parentFd, component)) {
    const auto first = firstCaseVariant(parentFd, component);
    if (!first || *first == component) return dos::upperAscii(component);
  }
  if (const auto names = names_.names(parentFd, *context_)) {
    if (const auto index = names->findHostName(component)) return names->dosName(*index);
  }
  return shortNameAlone(component);
}

std::string PosixDos::dosPathOf(const std::string& absoluteHostPath) {
  std::string result = "C:\\";
  std::string parent = "/";
  bool first = true;
  for (std::size_t start = 1; start < absoluteHostPath.size();) {
    std::size_t end = absoluteHostPath.find('/', start);
    if (end == std::string::npos) end = absoluteHostPath.size();
    const std::string component = absoluteHostPath.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    HostFd fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string dosName = fd ? dosNameIn(fd.get(), component) : shortNameAlone(component);
    if (!first) result += '\\';
    result += dosName;
    first = false;
    parent = joinHost(parent, component);
  }
  return result;
}

std::optional<std::string> PosixDos::getCurrentDirectory(int bufferSize) {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) {
    context_->report(errno, false);  // a removed directory is ENOENT: no message
    return std::nullopt;
  }
  buffer.resize(std::strlen(buffer.c_str()));
  if (buffer.empty() || buffer.front() != '/') return std::nullopt;
  std::string text = dosPathOf(buffer);
  if (bufferSize <= 0 || text.size() >= static_cast<std::size_t>(bufferSize)) return std::nullopt;
  return text;
}

// ---------------------------------------------------------------- files

std::unique_ptr<dos::DosFile> PosixDos::openFile(std::string_view name, dos::OpenMode mode) {
  lastFault_ = dos::FileFault::Unknown;
  const auto location = locate(name);
  if (!location) return nullptr;
  const bool create = mode == dos::OpenMode::CreateBinary;
  const std::string path = joinHost(location->directory, location->leaf);
  int flags = O_RDWR | O_CLOEXEC | O_NOCTTY;
  if (location->exists) {
    // Only a regular file is ever opened: a FIFO or a device is refused
    // before open(2) could wait on it or touch it.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      noteFault(errno);
      context_->report(errno, false);
      return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
      if (!S_ISDIR(status.st_mode)) lastFault_ = dos::FileFault::NotRegularFile;
      return nullptr;
    }
    if (!identity_.mayWrite(status.st_mode, status.st_uid, status.st_gid)) {
      lastFault_ = dos::FileFault::ReadOnly;
      return nullptr;
    }
    flags |= O_NONBLOCK | (create ? O_TRUNC : 0);
  } else {
    if (!create) {
      if (lastFault_ == dos::FileFault::Unknown) lastFault_ = dos::FileFault::NotFound;
      return nullptr;
    }
    flags |= O_CREAT | O_EXCL;
  }
  int error = context_->injected(HostCall::Open);
  HostFd fd;
  if (error == 0) {
    fd = HostFd(::open(path.c_str(), flags, 0666));
    if (!fd) error = errno;
  }
  if (error != 0) {
    noteFault(error);
    // Opening an existing file for update on a read-only file system is the
    // file being read-only; creating or emptying one is a write.
    if (error != EROFS || create) context_->report(error, create);
    return nullptr;
  }
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return nullptr;
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<HostFile>(context_, std::move(fd), mode == dos::OpenMode::ReadWriteText);
}

std::optional<std::string> PosixDos::hostNameOf(std::string_view name) {
  const std::optional<Location> location = locate(name);
  if (!location || !location->exists) return std::nullopt;
  return location->leaf;
}

// In nanoseconds, as the file system keeps it: a save within the same
// second as the compile before it still counts as newer.
std::optional<std::int64_t> PosixDos::modificationTime(std::string_view name) {
  const std::optional<FileVersion> version = fileVersion(name);
  if (!version) return std::nullopt;
  return version->written;
}

std::optional<dos::DosServices::FileVersion> PosixDos::fileVersion(std::string_view name) {
  const std::optional<Location> location = locate(name);
  if (!location || !location->exists) return std::nullopt;
  struct stat status;
  if (::stat(joinHost(location->directory, location->leaf).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  FileVersion version;
  version.written = std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
  version.size = static_cast<std::uint64_t>(status.st_size);
  version.identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return version;
}

std::unique_ptr<dos::DosFile> PosixDos::createReplacement(std::string_view name) {
  lastFault_ = dos::FileFault::Unknown;
  const auto location = locate(name);
  if (!location) return nullptr;
  return createReplacementIn(context_, location->directory, location->leaf, location->exists, &lastFault_, &identity_);
}

std::optional<PosixDos::Location> PosixDos::replacementTarget(std::string_view name, std::string_view source) {
  if (name.empty() || name.size() >= source.size() || source.substr(0, name.size()) != name) return locate(name);
  const std::size_t cut = source.size() - name.size();
  const auto made = locate(source);
  if (!made || !made->exists || made->leaf.size() <= cut) return locate(name);
  Location target{made->directory, made->leaf.substr(0, made->leaf.size() - cut), false};
  if (target.leaf == "." || target.leaf == "..") return locate(name);
  // The exact name first, with one look; a letter-case variant of it, which
  // is replaced in place under its own name, only when that misses. A
  // directory that cannot be read has none to find.
  struct stat status;
  const std::string exact = joinHost(target.directory, target.leaf);
  target.exists = ::fstatat(AT_FDCWD, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (!target.exists && errno == ENOENT) {
    HostFd directory(::open(target.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory) {
      if (auto variant = firstCaseVariant(directory.get(), target.leaf)) {
        target.leaf = std::move(*variant);
        target.exists = true;
      }
    }
  }
  return target;
}

std::unique_ptr<dos::DosFile> PosixDos::createReplacementFor(std::string_view name, std::string_view source) {
  lastFault_ = dos::FileFault::Unknown;
  auto target = replacementTarget(name, source);
  if (!target) return nullptr;
  return createReplacementIn(context_, std::move(target->directory), std::move(target->leaf), target->exists,
                             &lastFault_, &identity_);
}

std::optional<std::string> PosixDos::hostNameFor(std::string_view name, std::string_view source) {
  auto target = replacementTarget(name, source);
  if (!target) return std::nullopt;
  return std::move(target->leaf);
}

std::unique_ptr<dos::DosFile> createReplacementIn(const std::shared_ptr<HostContext>& context, std::string directory,
                                                  std::string target, bool exists, dos::FileFault* fault,
                                                  const HostIdentity* identity) {
  const HostIdentity asked;
  if (!identity) identity = &asked;
  dos::FileFault ignored;
  dos::FileFault& lastFault = fault ? *fault : ignored;
  const auto noteFault = [&](int error) {
    if (const auto known = faultOf(error)) lastFault = *known;
  };
  std::optional<mode_t> keptMode;
  std::optional<FileIdentity> replaced;
  if (exists) {
    const std::string path = joinHost(directory, target);
    if (struct stat named; ::stat(path.c_str(), &named) == 0) replaced = identityOf(named);
    struct statx status;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &status) != 0) {
      noteFault(errno);
      context->report(errno, false);
      return nullptr;
    }
    if (!S_ISREG(status.stx_mode)) {
      if (!S_ISDIR(status.stx_mode)) lastFault = dos::FileFault::NotRegularFile;
      errno = EISDIR;
      return nullptr;
    }
    if (!identity->mayWrite(status.stx_mode, status.stx_uid, status.stx_gid)) {
      lastFault = dos::FileFault::ReadOnly;
      errno = EACCES;
      return nullptr;
    }
    // An immutable or append-only file would refuse only the final rename,
    // after the whole compile: it is as read-only.
    const auto locked = static_cast<std::uint64_t>(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
    if (status.stx_attributes_mask & status.stx_attributes & locked) {
      lastFault = dos::FileFault::AccessDenied;
      errno = EPERM;
      return nullptr;
    }
    keptMode = status.stx_mode & 07777;
    // Through a link the content replaced is the file the link names.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char real[PATH_MAX];
      if (!::realpath(path.c_str(), real)) return nullptr;
      const std::string resolved = real;
      const std::size_t slash = resolved.rfind('/');
      directory = slash == 0 ? "/" : resolved.substr(0, slash);
      target = resolved.substr(slash + 1);
    }
  }
  // Only the directory's path is needed, not its names: a folder that can
  // be written and entered but not read takes new files too.
  HostFd directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd) {
    noteFault(errno);
    context->report(errno, false);
    return nullptr;
  }
  int error = context->injected(HostCall::Open);
  HostFd fd;
  std::string temporaryName;
  if (error == 0) {
    fd = HostFd(::openat(directoryFd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!fd) error = errno;
  }
  if (!fd && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
    // No unnamed temporaries here: a hidden, uniquely named one instead.
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
      temporaryName = temporaryNameFor(target);
      fd = HostFd(::openat(directoryFd.get(), temporaryName.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
      error = fd ? 0 : errno;
      if (error != EEXIST) break;
    }
  }
  if (!fd) {
    noteFault(error);
    context->report(error, true);
    errno = error;
    return nullptr;
  }
  // Held while the file lives, so no other process takes its name, once it
  // has one, for abandoned.
  ::flock(fd.get(), LOCK_EX);
  if (keptMode) ::fchmod(fd.get(), *keptMode);
  return std::make_unique<HostFile>(context, std::move(fd),
                                    HostFile::Replacement{std::move(directoryFd), target, temporaryName, replaced});
}

// ---------------------------------------------------------------- the rest

std::uint32_t PosixDos::freeMemory() {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(hostAvailableMemory(), std::numeric_limits<std::uint32_t>::max()));
}

int PosixDos::runCommand(std::string_view line, std::string_view fileArgument) {
  const std::size_t length = line.size() + (fileArgument.empty() ? 0 : 1 + fileArgument.size());
  if (length > dos::kMaxCommandLine) return -1;
  if (::access("/bin/sh", X_OK) != 0) return -1;  // no command processor
  if (fileArgument.empty()) return runHostCommand(line, nullptr);
  std::string host;
  if (const auto location = locate(fileArgument)) {
    host = userHostPath(location->directory, location->leaf);
  } else {
    host = std::string(fileArgument);
  }
  // A name beginning with "-" would reach the program as an option.
  if (host.front() == '-') host.insert(0, "./");
  return runHostCommand(line, &host);
}

int PosixDos::runThisProgram(std::string_view command, std::string_view fileArgument) {
  std::string host(fileArgument);
  if (const auto location = locate(fileArgument)) host = userHostPath(location->directory, location->leaf);
  return runProgramAgain(command, host);
}

int PosixDos::setEnvironmentVariable(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == 0 || equals == std::string_view::npos || assignment.find('\0') != std::string_view::npos) return -1;
  const std::string name(assignment.substr(0, equals));
  const std::string value(assignment.substr(equals + 1));
  // As DOS SET does, an empty value removes the variable.
  const int result = value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
  return result == 0 ? 0 : -1;
}

std::string PosixDos::programPath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "C:\\KINETOR.EXE";
  buffer.resize(static_cast<std::size_t>(length));
  static constexpr std::string_view kDeleted = " (deleted)";
  if (buffer.size() > kDeleted.size() && buffer.ends_with(kDeleted)) buffer.resize(buffer.size() - kDeleted.size());
  return programPathFor(buffer);
}

std::string PosixDos::programPathFor(const std::string& absoluteHostPath) {
  std::string text = dosPathOf(absoluteHostPath);
  const std::size_t lastSeparator = text.rfind('\\');
  if (text.find('.', lastSeparator) == std::string::npos) text += ".EXE";
  return text;
}

// ---------------------------------------------------------------- command line helper

namespace {

// A host name the services open as it is: one DOS path component, no
// pattern, short enough for the compiler's buffers.
bool opensAsItself(const std::string& hostName) {
  constexpr std::size_t kLongestUsable = 250;
  if (hostName.size() > kLongestUsable || hostName.find_first_of("*?") != std::string::npos) return false;
  const auto path = dos::parseDosPath(hostName);
  return path && !path->drive && !path->fromRoot && path->components.size() == 1 &&
         path->components.front() == hostName;
}

}  // namespace

ScriptLookup enterScriptDirectoryOf(const std::string& hostFilePath) {
  ScriptLookup lookup;
  const std::size_t slash = hostFilePath.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : hostFilePath.substr(0, slash));
  const std::string base = slash == std::string::npos ? hostFilePath : hostFilePath.substr(slash + 1);
  lookup.fault = dos::FileFault::NotFound;
  if (base.empty() || base == "." || base == "..") return lookup;
  HostFd directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd) {
    lookup.fault = faultOf(errno).value_or(dos::FileFault::NotFound);
    return lookup;
  }
  // The exact name with one look; the directory's names only when it misses.
  HostContext context;
  DirectoryNameCache cache;
  std::shared_ptr<const DirectoryNames> names;
  std::string host = base;
  struct stat status;
  if (::fstatat(directoryFd.get(), base.c_str(), &status, 0) != 0) {
    if (errno != ENOENT) {
      lookup.fault = faultOf(errno).value_or(dos::FileFault::NotFound);
      return lookup;
    }
    names = cache.names(directoryFd.get(), context);
    const auto index = names ? names->resolve(base) : std::nullopt;
    if (!index) return lookup;
    host = names->hostName(*index);
    if (::fstatat(directoryFd.get(), host.c_str(), &status, 0) != 0) {
      lookup.fault = faultOf(errno).value_or(dos::FileFault::NotFound);
      return lookup;
    }
  }
  // A directory is left for the compile to find out and say so.
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    lookup.fault = dos::FileFault::NotRegularFile;
    return lookup;
  }
  if (::fchdir(directoryFd.get()) != 0) {
    lookup.fault = faultOf(errno).value_or(dos::FileFault::NotFound);
    return lookup;
  }
  if (opensAsItself(host)) {
    lookup.name = host;
  } else {
    if (!names) names = cache.names(directoryFd.get(), context);
    const auto index = names ? names->findHostName(host) : std::nullopt;
    lookup.name = index ? names->dosName(*index) : shortNameAlone(host);
  }
  lookup.fault = dos::FileFault::Unknown;
  return lookup;
}

std::string findInputFile(const std::string& hostPath) {
  if (hostPath == "-" || hostPath == "/dev/stdin") return hostPath;
  struct stat status;
  if (::stat(hostPath.c_str(), &status) == 0 || errno != ENOENT) return hostPath;
  const std::size_t slash = hostPath.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
  const std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return hostPath;
  HostFd directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd) return hostPath;
  HostContext context;
  DirectoryNameCache cache;
  const std::shared_ptr<const DirectoryNames> names = cache.names(directoryFd.get(), context);
  const auto index = names ? names->resolve(base) : std::nullopt;
  if (!index) return hostPath;
  return hostPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + names->hostName(*index);
}

}  // namespace kinetor::platform
