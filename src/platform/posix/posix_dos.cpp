#include "platform/posix/posix_dos.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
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
#include "dos/short_names.h"

namespace kinetor::platform {

namespace {

constexpr std::uint8_t kDriveC = 2;
constexpr std::uint8_t kDriveCount = 3;  // A to C, as a one-disk PC shows
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;
constexpr std::size_t kKeptSearches = 32;
constexpr std::size_t kMaxCommandLine = 123;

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

// DOS packs local time as hhhhhmmmmmmsssss (seconds halved) and the date as
// yyyyyyymmmmddddd from 1980; earlier and later times are clamped.
void setDosTimestamp(dos::FoundEntry& entry, std::time_t when) {
  std::tm local{};
  if (!::localtime_r(&when, &local)) return;
  const int year = local.tm_year + 1900;
  if (year < 1980) {
    entry.time = 0;
    entry.date = (1 << 5) | 1;
    return;
  }
  if (year > 2107) {
    entry.time = (23 << 11) | (59 << 5) | 29;
    entry.date = (127 << 9) | (12 << 5) | 31;
    return;
  }
  entry.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  entry.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

void setName(dos::FoundEntry& entry, std::string_view name) {
  std::memset(entry.name, 0, sizeof entry.name);
  std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name - 1));
}

void storeSearchState(dos::FoundEntry& entry, std::uint32_t id) {
  std::memset(entry.searchState, 0, sizeof entry.searchState);
  std::memcpy(entry.searchState, &id, sizeof id);
}

// The search returns normal files always; hidden, system and directory
// entries only when the mask asks for them.
bool wantedBy(std::uint8_t attributeMask, std::uint8_t attribute) {
  const std::uint8_t special = attribute & (dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory);
  return (special & ~attributeMask) == 0;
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

std::optional<std::string> PosixDos::findInDirectory(const std::string& directory, std::string_view component) {
  struct stat status;
  const std::string exact = joinHost(directory, component);
  if (::fstatat(AT_FDCWD, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return std::string(component);
  if (errno != ENOENT && context_->report(errno, false)) return std::nullopt;
  HostFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    context_->report(errno, false);
    return std::nullopt;
  }
  // A name made within the timestamp granularity of the cached listing is
  // found by reading once more.
  using Reading = DirectoryNameCache::Reading;
  for (const Reading reading : {Reading::Cached, Reading::IfUncertain}) {
    const auto names = names_.names(fd.get(), *context_, reading);
    if (!names) return std::nullopt;
    if (const auto index = names->resolve(component)) return names->hostName(*index);
  }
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
  const auto path = dos::parseDosPath(pattern);
  if (!path || path->components.empty()) return kPathNotFound;
  const std::string namePattern = path->components.back();
  const auto directory = resolveDirectory(*path, path->components.size() - 1);
  if (!directory) return kPathNotFound;
  HostFd fd(::open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    context_->report(errno, false);
    return kPathNotFound;
  }
  const auto names = names_.names(fd.get(), *context_, DirectoryNameCache::Reading::Fresh);
  if (!names) return kPathNotFound;

  struct stat here;
  struct stat root;
  const bool isRoot = ::fstat(fd.get(), &here) == 0 && ::stat("/", &root) == 0 && here.st_dev == root.st_dev &&
                      here.st_ino == root.st_ino;
  struct statvfs fileSystem;
  const bool readOnlyFileSystem = ::fstatvfs(fd.get(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY);

  Search search;
  if (!isRoot && wantedBy(attributeMask, dos::kAttrDirectory)) {
    for (const char* dot : {".", ".."}) {
      if (!dos::matchesDosPattern(namePattern, dot)) continue;
      dos::FoundEntry& found = search.entries.emplace_back();
      found.attribute = dos::kAttrDirectory;
      setDosTimestamp(found, here.st_mtime);
      setName(found, dot);
    }
  }
  for (std::size_t i = 0; i < names->size(); ++i) {
    const std::string& hostName = names->hostName(i);
    const bool hidden = hostName.front() == '.';
    if (hidden && !(attributeMask & dos::kAttrHidden)) continue;
    if (!dos::matchesDosPattern(namePattern, names->dosName(i))) continue;
    struct stat status;
    int error = context_->injected(HostCall::Stat);
    if (error == 0 && ::fstatat(fd.get(), hostName.c_str(), &status, 0) != 0) error = errno;
    if (error != 0) {
      // A dangling link or a loop is skipped; a device failure ends the
      // listing with what was found before it.
      if (context_->report(error, false)) break;
      continue;
    }
    std::uint8_t attribute = hidden ? dos::kAttrHidden : 0;
    if (S_ISDIR(status.st_mode)) {
      attribute |= dos::kAttrDirectory;
    } else if (S_ISREG(status.st_mode)) {
      attribute |= dos::kAttrArchive;
      if (readOnlyFileSystem || !writableByMode(status)) attribute |= dos::kAttrReadOnly;
    } else {
      continue;  // sockets, pipes and devices are not files to DOS
    }
    if (!wantedBy(attributeMask, attribute)) continue;
    dos::FoundEntry& found = search.entries.emplace_back();
    found.attribute = attribute;
    if (S_ISREG(status.st_mode)) {
      found.size = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), std::numeric_limits<std::uint32_t>::max()));
    }
    setDosTimestamp(found, status.st_mtime);
    setName(found, names->dosName(i));
  }
  if (search.entries.empty()) return kNoMoreFiles;
  const std::uint32_t id = nextSearchId_++;
  entry = search.entries.front();
  storeSearchState(entry, id);
  search.next = 1;
  searches_.emplace(id, std::move(search));
  while (searches_.size() > kKeptSearches) searches_.erase(searches_.begin());
  return 0;
}

int PosixDos::findNextEntry(dos::FoundEntry& entry) {
  std::uint32_t id = 0;
  std::memcpy(&id, entry.searchState, sizeof id);
  const auto it = searches_.find(id);
  if (it == searches_.end()) return kNoMoreFiles;
  Search& search = it->second;
  if (search.next >= search.entries.size()) {
    searches_.erase(it);
    return kNoMoreFiles;
  }
  entry = search.entries[search.next++];
  storeSearchState(entry, id);
  return 0;
}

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
    std::string dosName;
    HostFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
      if (const auto names = names_.names(fd.get(), *context_)) {
        if (const auto index = names->findHostName(component)) dosName = names->dosName(*index);
      }
    }
    if (dosName.empty()) dosName = shortNameAlone(component);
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
      context_->report(errno, false);
      return nullptr;
    }
    if (!S_ISREG(status.st_mode) || !writableByMode(status)) return nullptr;
    flags |= O_NONBLOCK | (create ? O_TRUNC : 0);
  } else {
    if (!create) return nullptr;
    flags |= O_CREAT | O_EXCL;
  }
  int error = context_->injected(HostCall::Open);
  HostFd fd;
  if (error == 0) {
    fd = HostFd(::open(path.c_str(), flags, 0666));
    if (!fd) error = errno;
  }
  if (error != 0) {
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

std::unique_ptr<dos::DosFile> PosixDos::createReplacement(std::string_view name) {
  const auto location = locate(name);
  if (!location) return nullptr;
  return createReplacementIn(context_, location->directory, location->leaf, location->exists);
}

std::unique_ptr<dos::DosFile> createReplacementIn(const std::shared_ptr<HostContext>& context, std::string directory,
                                                  std::string target, bool exists) {
  std::optional<mode_t> keptMode;
  if (exists) {
    const std::string path = joinHost(directory, target);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      context->report(errno, false);
      return nullptr;
    }
    if (!S_ISREG(status.st_mode) || !writableByMode(status)) {
      errno = S_ISREG(status.st_mode) ? EACCES : EISDIR;
      return nullptr;
    }
    keptMode = status.st_mode & 07777;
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
  HostFd directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd) {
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
    context->report(error, true);
    errno = error;
    return nullptr;
  }
  if (keptMode) ::fchmod(fd.get(), *keptMode);
  return std::make_unique<HostFile>(context, std::move(fd),
                                    HostFile::Replacement{std::move(directoryFd), target, temporaryName});
}

// ---------------------------------------------------------------- the rest

std::uint32_t PosixDos::freeMemory() {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(hostAvailableMemory(), std::numeric_limits<std::uint32_t>::max()));
}

int PosixDos::runCommand(std::string_view line, std::string_view fileArgument) {
  const std::size_t length = line.size() + (fileArgument.empty() ? 0 : 1 + fileArgument.size());
  if (length > kMaxCommandLine) return -1;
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

std::optional<std::string> enterHostDirectoryOf(const std::string& hostFilePath) {
  struct stat status;
  if (hostFilePath.empty() || ::stat(hostFilePath.c_str(), &status) != 0) return std::nullopt;
  const std::size_t slash = hostFilePath.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : hostFilePath.substr(0, slash));
  const std::string base = slash == std::string::npos ? hostFilePath : hostFilePath.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  if (::chdir(directory.c_str()) != 0) return std::nullopt;
  HostContext context;
  DirectoryNameCache cache;
  HostFd fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) {
    if (const auto names = cache.names(fd.get(), context)) {
      if (const auto index = names->findHostName(base)) return names->dosName(*index);
    }
  }
  return shortNameAlone(base);
}

}  // namespace kinetor::platform
