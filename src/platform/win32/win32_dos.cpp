/*
 * Carries out DOS calls on files, directories, drives, the environment and programs through the
 * Windows API. A DOS path is parsed, resolveDirectory walks its directory part from the drive's
 * root or current directory, and locate adds the leaf, giving the host path that the file calls
 * work on. In the other direction, listDirectory and dosNameIn find a DOS name for a host name:
 * the file system's short name, the name itself when it is already 8.3, or an alias. The current
 * drive is that of the process directory, except while unreadyDrive_ names a drive selected
 * without its medium. Failures for the critical-error handler go through report, so GetLastError
 * must be read before another call can change it.
 */
#include "platform/win32/win32_dos.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "dos/directory_search.h"
#include "dos/dos_time.h"
#include "dos/short_names.h"
#include "platform/platform.h"
#include "platform/win32/win32_command.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/wide_text.h"

namespace kinetor::platform {

using dos::FoundEntry;
using dos::kAttrArchive;
using dos::kAttrDirectory;
using dos::kAttrHidden;
using dos::kAttrReadOnly;
using dos::kAttrSystem;

namespace {

constexpr std::uint8_t kDriveLetters = 26;  // LASTDRIVE=Z
// These bits all lie in the low byte and have the same values in DOS, so findFirstEntry can mask
// and narrow them without translating.
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

// Adds a backslash only where one is missing: "C:\" and "A" give "C:\A", and "C:\WORK" and "A"
// give "C:\WORK\A".
std::wstring join(const std::wstring& directory, const std::wstring& name) {
  std::wstring path = directory;
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/')) path += L'\\';
  path += name;
  return path;
}

// Expects an absolute path, with a root written as "X:\"; only the length and the colon are
// tested.
bool isRoot(const std::wstring& directory) { return directory.size() == 3 && directory[1] == L':'; }

std::wstring rootOf(std::uint8_t drive) { return std::wstring{static_cast<wchar_t>(L'A' + drive), L':', L'\\'}; }

// "C:\A\B" gives "C:\A". For "C:\A" the separator is at index 2 and is kept, giving "C:\", since
// "C:" alone would mean that drive's current directory. A root is its own parent, so ".." cannot
// climb above it.
std::wstring parentOf(const std::wstring& directory) {
  if (isRoot(directory)) return directory;
  const std::size_t separator = directory.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return directory;
  return separator == 2 ? directory.substr(0, 3) : directory.substr(0, separator);
}

// The path with every component in its long form, as the user knows it.
std::wstring longPath(const std::wstring& path) {
  // The first call returns the size with the terminating null, the second the length without it,
  // so a result not below `length` means the path grew in between. On any failure, such as a file
  // that does not exist yet, the path comes back as given.
  const DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD got = GetLongPathNameW(path.c_str(), full.data(), length);
  if (got == 0 || got >= length) return path;
  full.resize(got);
  return full;
}

// Bit 0 stands for A. The range test comes first so that the shift stays within the width of the
// mask.
bool driveExists(std::uint8_t drive) { return drive < kDriveLetters && (GetLogicalDrives() >> drive) & 1; }

std::wstring currentProcessDirectory() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(length, L'\0');
  const DWORD got = GetCurrentDirectoryW(length, directory.data());
  // A result not below `length` means the call failed or the directory changed to a longer one
  // between the two calls; the text is then empty, which callers must allow for.
  directory.resize(got < length ? got : 0);
  return directory;
}

// The "=X:" entry that keeps the current directory of drive X while another
// drive is current.
std::wstring driveVariable(std::uint8_t drive) {
  return std::wstring{L'=', static_cast<wchar_t>(L'A' + drive), L':'};
}

// Windows keeps file times in UTC and DOS in local time, hence the two conversions. A date DOS
// cannot hold, such as one before 1980, becomes the earliest DOS timestamp.
void setDosTimestamp(FoundEntry& entry, const FILETIME& written) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (FileTimeToLocalFileTime(&written, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
    entry.date = date;
    entry.time = time;
  } else {
    entry.date = dos::kEarliestDosTimestamp.date;
    entry.time = dos::kEarliestDosTimestamp.time;
  }
}

// The file system's own short name, when it has one code page 437 can show.
std::optional<std::string> alternateName(const WIN32_FIND_DATAW& data) {
  // Windows leaves this field empty when the long name is itself a valid 8.3 name, as well as when
  // the volume made no short name, so an empty field alone does not call for an alias.
  if (data.cAlternateFileName[0] == L'\0') return std::nullopt;
  auto name = dosFromWide(data.cAlternateFileName);
  if (!name || !dos::isValidShortName(*name)) return std::nullopt;
  return dos::upperAscii(*name);
}

// The name the folder holds the file at `path` under: its long name, whether
// `path` ends in that or in its short name.
std::optional<std::wstring> ownNameOf(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  // The basic level leaves out the short name, which is not needed here. The path must hold no
  // wildcards, or the first match would answer for it.
  HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return std::wstring(data.cFileName);
}

bool sameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring Win32Dos::Location::path() const { return join(directory, leaf); }

Win32Dos::Win32Dos() : context_(std::make_shared<Win32Context>()) {
  // A drive without a medium fails the call with ERROR_NOT_READY, which the
  // critical-error handler reports, instead of asking in a dialog.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Win32Dos::~Win32Dos() = default;

// The files made by openFile and the replacement calls are given the same context, so a new
// handler serves the ones already open too.
dos::CriticalErrorHandler Win32Dos::exchangeCriticalErrorHandler(dos::CriticalErrorHandler handler) {
  return context_->exchangeHandler(std::move(handler));
}

bool Win32Dos::report(DWORD error, bool writing, const std::wstring& path) {
  return context_->report(error, writing, driveOfPath(path));
}

// ---------------------------------------------------------------- names

std::optional<std::vector<Win32Dos::Listed>> Win32Dos::listDirectory(const std::wstring& directory) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(join(directory, L"*").c_str(), FindExInfoStandard, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A root has no "." and ".." entries, so an empty one fails with this error; it is an empty
    // listing, not a failure.
    if (error == ERROR_FILE_NOT_FOUND) return std::vector<Listed>{};
    report(error, false, directory);
    return std::nullopt;
  }
  std::vector<Listed> listed;
  std::vector<std::string> unnamed;  // host names, UTF-8, of entries with no short name of their own
  // Runs parallel to `unnamed`: the name unnamed[i] belongs to listed[unnamedIndex[i]]. An index
  // is kept, not a pointer, because `listed` may move its elements as it grows.
  std::vector<std::size_t> unnamedIndex;
  do {
    const std::wstring name = data.cFileName;
    // findFirstEntry makes its own dot entries, so that they obey the DOS rules for roots and
    // attributes.
    if (name == L"." || name == L"..") continue;
    Listed& entry = listed.emplace_back();
    entry.hostName = name;
    entry.attributes = data.dwFileAttributes;
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.written = data.ftLastWriteTime;
    if (auto alternate = alternateName(data)) {
      entry.dosName = std::move(*alternate);
    } else {
      unnamed.push_back(utf8FromWide(name));
      unnamedIndex.push_back(listed.size() - 1);
    }
  } while (FindNextFileW(search, &data));
  // Read before FindClose, which may change the last error.
  const DWORD error = GetLastError();
  FindClose(search);
  // A device failure ends the listing with what was found before it.
  if (error != ERROR_NO_MORE_FILES) report(error, false, directory);
  // Names already 8.3 show as themselves; long names without a short name
  // (a volume that makes none) get the aliases the POSIX build gives them.
  const std::vector<std::string> aliases = dos::assignShortNames(unnamed);
  for (std::size_t i = 0; i < unnamedIndex.size(); ++i) listed[unnamedIndex[i]].dosName = aliases[i];
  return listed;
}

// Takes the cheapest answer first: one lookup gives the short name or a long name that is already
// 8.3, and only a name with neither costs a listing of the whole directory.
std::optional<std::string> Win32Dos::dosNameIn(const std::wstring& directory, const std::wstring& hostName) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(join(directory, hostName).c_str(), FindExInfoStandard, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  if (auto alternate = alternateName(data)) return alternate;
  if (const auto plain = dosFromWide(data.cFileName); plain && dos::isValidShortName(*plain)) {
    return dos::upperAscii(*plain);
  }
  // An alias depends on the names beside it.
  if (const auto listed = listDirectory(directory)) {
    for (const Listed& entry : *listed) {
      // Compared with the name the search returned, not with `hostName`, which may differ from the
      // listed name by being the short one.
      if (CompareStringOrdinal(entry.hostName.c_str(), -1, data.cFileName, -1, TRUE) == CSTR_EQUAL) {
        return entry.dosName;
      }
    }
  }
  return std::nullopt;
}

// Translates one component at a time and gives nothing if any of them has no DOS name. A bare root
// comes back as "X:\", and doubled separators are skipped.
std::optional<std::string> Win32Dos::dosPathOf(const std::wstring& absoluteHostPath) {
  if (absoluteHostPath.size() < 3 || absoluteHostPath[1] != L':') return std::nullopt;
  const std::uint8_t drive = driveOfPath(absoluteHostPath);
  std::string result{static_cast<char>('A' + drive), ':', '\\'};
  std::wstring parent = rootOf(drive);
  bool first = true;
  for (std::size_t start = 3; start < absoluteHostPath.size();) {
    std::size_t end = absoluteHostPath.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = absoluteHostPath.size();
    const std::wstring component = absoluteHostPath.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const auto name = dosNameIn(parent, component);
    if (!name) return std::nullopt;
    if (!first) result += '\\';
    result += *name;
    first = false;
    // The walk goes on with the host component, not its DOS name, because Windows cannot open a
    // directory by an alias made here.
    parent = join(parent, component);
  }
  return result;
}

// The result is a name Windows can open, not always the file's own: a name that Windows itself
// accepts comes back as typed, in its letter case and perhaps in short form. Callers that need the
// stored name use ownNameOf or longPath.
std::optional<std::wstring> Win32Dos::findInDirectory(const std::wstring& directory, std::string_view component) {
  if (component.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  const std::wstring given = wideFromDos(component);
  // Windows itself opens a name by its long name and by its own short name,
  // ignoring case.
  if (GetFileAttributesW(join(directory, given).c_str()) != INVALID_FILE_ATTRIBUTES) return given;
  const DWORD error = GetLastError();
  // These errors mean only that Windows knows no such name, so an alias may still match. Any other
  // error goes to report and ends the lookup without a listing.
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME) {
    report(error, false, directory);
    return std::nullopt;
  }
  // Else one of the project's aliases.
  const auto listed = listDirectory(directory);
  if (!listed) return std::nullopt;
  for (const Listed& entry : *listed) {
    if (dos::equalsIgnoringCase(entry.dosName, component)) return entry.hostName;
  }
  return std::nullopt;
}

std::optional<std::wstring> Win32Dos::currentDirectoryOf(std::uint8_t drive) {
  if (!driveExists(drive)) return std::nullopt;
  if (unreadyDrive_ == drive) return rootOf(drive);
  // While a drive is unready the process directory still lies on the drive used before it, so it
  // does not tell the current drive. That earlier drive is then answered from the variable
  // selectDrive saved.
  if (!unreadyDrive_) {
    const std::wstring current = currentProcessDirectory();
    if (driveOfPath(current) == drive && current.size() >= 3 && current[1] == L':') return current;
  }
  wchar_t kept[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(driveVariable(drive).c_str(), kept, MAX_PATH);
  // When the buffer is too small the call returns the size needed, so a length of MAX_PATH or more
  // means `kept` was not filled, and the root is used.
  if (length > 0 && length < MAX_PATH && driveOfPath(kept) == drive) return std::wstring(kept, length);
  return rootOf(drive);
}

// `componentCount` lets locate and findFirstEntry leave off the last component: for "SUB\A.TXT"
// they pass 1 and get the directory SUB, while changeDirectory passes the full count.
std::optional<std::wstring> Win32Dos::resolveDirectory(const dos::DosPath& path, std::size_t componentCount) {
  const std::uint8_t drive = path.drive ? *path.drive : getCurrentDrive();
  // Asked for even when the path starts at the root, since this is also the test that the drive
  // exists.
  auto start = currentDirectoryOf(drive);
  if (!start) return std::nullopt;
  std::wstring directory = path.fromRoot ? rootOf(drive) : *start;
  for (std::size_t i = 0; i < componentCount; ++i) {
    const std::string& component = path.components[i];
    if (component == ".") continue;
    if (component == "..") {
      directory = parentOf(directory);
      continue;
    }
    // Only the name is looked up here; whether it is a directory is not tested, so a caller that
    // depends on that must test it, as changeDirectory does.
    const auto host = findInDirectory(directory, component);
    if (!host) return std::nullopt;
    directory = join(directory, *host);
  }
  return directory;
}

// A missing directory or a name that does not parse gives nothing, but a missing leaf still gives
// a location, with `exists` false. openFile and the replacement calls need that to create new
// files.
std::optional<Win32Dos::Location> Win32Dos::locate(std::string_view dosPath) {
  const auto path = dos::parseFilePath(dosPath);
  if (!path) return std::nullopt;
  const std::string& leaf = path->components.back();
  auto directory = resolveDirectory(*path, path->components.size() - 1);
  if (!directory) return std::nullopt;
  Location location{*directory, wideFromDos(leaf), false, 0};
  if (auto host = findInDirectory(location.directory, leaf)) {
    location.leaf = std::move(*host);
    location.attributes = GetFileAttributesW(location.path().c_str());
    location.exists = location.attributes != INVALID_FILE_ATTRIBUTES;
  }
  return location;
}

std::optional<std::wstring> Win32Dos::hostPathOf(std::string_view dosPath) {
  const auto location = locate(dosPath);
  if (!location || !location->exists) return std::nullopt;
  return longPath(location->path());
}

// ---------------------------------------------------------------- search

int Win32Dos::findFirstEntry(std::string_view pattern, std::uint8_t attributeMask, FoundEntry& entry) {
  const auto path = dos::parseDosPath(pattern);
  if (!path || path->components.empty()) return dos::kErrorPathNotFound;
  const std::string namePattern = path->components.back();
  const auto directory = resolveDirectory(*path, path->components.size() - 1);
  if (!directory) return dos::kErrorPathNotFound;
  const auto listed = listDirectory(*directory);
  if (!listed) return dos::kErrorPathNotFound;

  std::vector<FoundEntry> found;
  // DOS shows "." and ".." in every directory but the root, and only to a search that asks for
  // directories.
  if (!isRoot(*directory) && dos::searchWants(attributeMask, kAttrDirectory)) {
    // Zeroed so that a failed call leaves the year 1601, which setDosTimestamp turns into the
    // earliest DOS date.
    WIN32_FILE_ATTRIBUTE_DATA here{};
    GetFileAttributesExW(directory->c_str(), GetFileExInfoStandard, &here);
    for (const char* dot : {".", ".."}) {
      if (!dos::matchesDosPattern(namePattern, dot)) continue;
      FoundEntry& dotEntry = found.emplace_back();
      dotEntry.attribute = kAttrDirectory;
      setDosTimestamp(dotEntry, here.ftLastWriteTime);
      dos::setFoundName(dotEntry, dot);
    }
  }
  for (const Listed& listedEntry : *listed) {
    // Devices and the like are not files to DOS.
    if (listedEntry.attributes & FILE_ATTRIBUTE_DEVICE) continue;
    const auto attribute = static_cast<std::uint8_t>(listedEntry.attributes & kDosAttributes);
    if (!dos::searchWants(attributeMask, attribute)) continue;
    // Patterns are matched against the DOS name only; a long name that would fit the pattern does
    // not count.
    if (!dos::matchesDosPattern(namePattern, listedEntry.dosName)) continue;
    FoundEntry& file = found.emplace_back();
    file.attribute = attribute;
    if (!(attribute & kAttrDirectory)) {
      // DOS sizes have 32 bits. Without the cap a file of exactly 4,294,967,296 bytes would show
      // as 0; with it the size is 4,294,967,295.
      file.size = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(listedEntry.size, std::numeric_limits<std::uint32_t>::max()));
    }
    setDosTimestamp(file, listedEntry.written);
    dos::setFoundName(file, listedEntry.dosName);
  }
  return searches_.first(std::move(found), entry);
}

int Win32Dos::findNextEntry(FoundEntry& entry) { return searches_.next(entry); }

// ---------------------------------------------------------------- drives and directories

std::uint8_t Win32Dos::getCurrentDrive() {
  if (unreadyDrive_) return *unreadyDrive_;
  return driveOfPath(currentProcessDirectory());
}

// Must run before the process leaves a drive, or the directory there is lost, and again after a
// change, so that the variable matches the new directory. A process directory without a drive
// letter is not kept.
void Win32Dos::rememberDirectoryOfDrive() {
  const std::wstring current = currentProcessDirectory();
  if (current.size() >= 3 && current[1] == L':') {
    SetEnvironmentVariableW(driveVariable(driveOfPath(current)).c_str(), current.c_str());
  }
}

// Returns the number of drive letters whether or not the drive changed, so a caller learns the
// outcome from getCurrentDrive. Going from C:\WORK to D first stores C:\WORK under "=C:", then
// enters the directory kept for D.
std::uint8_t Win32Dos::selectDrive(std::uint8_t drive) {
  if (!driveExists(drive)) return kDriveLetters;
  const auto directory = currentDirectoryOf(drive);
  if (!directory) return kDriveLetters;
  if (!unreadyDrive_) rememberDirectoryOfDrive();
  // The root is the second choice, for when the remembered directory has been removed.
  if (SetCurrentDirectoryW(directory->c_str()) || SetCurrentDirectoryW(rootOf(drive).c_str())) {
    unreadyDrive_.reset();
    rememberDirectoryOfDrive();
    return kDriveLetters;
  }
  // DOS makes a drive current without reading it: a drive without its
  // medium is current all the same, and the listing that follows meets the
  // failure and reports it.
  const DWORD error = GetLastError();
  // With either of these errors the current drive stays as it was; other errors are taken for a
  // drive that is not ready.
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) {
    rememberDirectoryOfDrive();
    unreadyDrive_ = drive;
  }
  return kDriveLetters;
}

int Win32Dos::changeDirectory(std::string_view dosPath) {
  const auto path = dos::parseDosPath(dosPath);
  if (!path) return -1;
  const auto directory = resolveDirectory(*path, path->components.size());
  if (!directory) return -1;
  const DWORD attributes = GetFileAttributesW(directory->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    report(GetLastError(), false, *directory);
    return -1;
  }
  // resolveDirectory accepts a plain file as the last component, so it is turned away here.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  const std::uint8_t drive = driveOfPath(*directory);
  if (drive != getCurrentDrive()) {
    // Another drive's current directory changes; the current drive stays.
    return SetEnvironmentVariableW(driveVariable(drive).c_str(), directory->c_str()) ? 0 : -1;
  }
  if (!SetCurrentDirectoryW(directory->c_str())) {
    report(GetLastError(), false, *directory);
    return -1;
  }
  // The process directory now lies on the current drive, so a mark left from when that drive was
  // unready no longer applies.
  unreadyDrive_.reset();
  rememberDirectoryOfDrive();
  return 0;
}

std::optional<std::string> Win32Dos::getCurrentDirectory(int bufferSize) {
  const auto directory = currentDirectoryOf(getCurrentDrive());
  if (!directory) return std::nullopt;
  if (unreadyDrive_) {
    // Reading the drive's root meets its failure, as DOS would.
    if (GetFileAttributesW(directory->c_str()) == INVALID_FILE_ATTRIBUTES) {
      report(GetLastError(), false, *directory);
      return std::nullopt;
    }
  }
  const auto text = dosPathOf(*directory);
  // The size must leave room for a terminating zero: "C:\WORK" has 7 characters and needs a buffer
  // of at least 8. The test for zero or less comes before the cast, which would turn a negative
  // size into a huge one.
  if (!text || bufferSize <= 0 || text->size() >= static_cast<std::size_t>(bufferSize)) return std::nullopt;
  return text;
}

// ---------------------------------------------------------------- files

std::unique_ptr<dos::DosFile> Win32Dos::openFile(std::string_view name, dos::OpenMode mode) {
  const auto location = locate(name);
  if (!location) return nullptr;
  const bool create = mode == dos::OpenMode::CreateBinary;
  if (location->exists) {
    // Only a file is opened, and DOS opens none for update that is read-only.
    if (location->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) {
      return nullptr;
    }
  } else if (!create) {
    return nullptr;
  }
  const std::wstring path = location->path();
  // CREATE_NEW fails if the file has appeared since locate looked, instead of emptying it.
  // TRUNCATE_EXISTING also works on a hidden or system file, where CREATE_ALWAYS with normal
  // attributes would be denied.
  const DWORD disposition = !location->exists ? CREATE_NEW : (create ? TRUNCATE_EXISTING : OPEN_EXISTING);
  // While the file is open others may read it but not write to it, so opening the same file a
  // second time through this method fails.
  Win32Handle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) {
    report(GetLastError(), create, path);
    return nullptr;
  }
  // A device name such as NUL can open successfully, but it is not a disk file.
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) return nullptr;
  return std::make_unique<Win32File>(context_, std::move(handle), driveOfPath(path),
                                     mode == dos::OpenMode::ReadWriteText);
}

std::unique_ptr<dos::DosFile> Win32Dos::createReplacement(std::string_view name) {
  const auto location = locate(name);
  if (!location) return nullptr;
  const std::wstring target = location->path();
  auto file = createWin32Replacement(context_, target);
  // Relies on createWin32Replacement leaving the last error of its failed call in place.
  if (!file) report(GetLastError(), true, target);
  return file;
}

// Finds the long name for a file made from `source`. When `name` is the leading part of `source`,
// the same number of characters is cut from the end of the source's own name: for "MYPROG~1" and
// "MYPROG~1.TXT" the cut is 4, and "My program.txt" gives "My program". Otherwise `name` is
// located as it stands.
std::optional<Win32Dos::Target> Win32Dos::replacementTarget(std::string_view name, std::string_view source) {
  const auto fallback = [&]() -> std::optional<Target> {
    auto location = locate(name);
    if (!location) return std::nullopt;
    return Target{std::move(*location)};
  };
  // The match is exact, letter case included, and `source` must be longer, so `cut` is at least 1.
  if (name.empty() || name.size() >= source.size() || source.substr(0, name.size()) != name) return fallback();
  const std::size_t cut = source.size() - name.size();
  const auto made = locate(source);
  if (!made || !made->exists) return fallback();
  const auto own = ownNameOf(made->path());
  // The own name must be longer than the cut, or no name would be left.
  if (!own || own->size() <= cut) return fallback();
  Target target{Location{made->directory, own->substr(0, own->size() - cut), false, 0}};
  Location& location = target.location;
  if (location.leaf == L"." || location.leaf == L"..") return fallback();
  // Windows opens a name in any letter case, and as another file's short
  // name: the file it finds is replaced under its own name only when that is
  // the name asked for.
  if (const auto existing = ownNameOf(location.path())) {
    if (!sameIgnoringCase(*existing, location.leaf)) {
      // Both callers then give nothing, where falling back to the plain DOS name would pick a
      // different file.
      target.refused = true;
      return target;
    }
    // Keeps the letter case the existing file already has.
    location.leaf = *existing;
    location.attributes = GetFileAttributesW(location.path().c_str());
    location.exists = location.attributes != INVALID_FILE_ATTRIBUTES;
  }
  return target;
}

std::unique_ptr<dos::DosFile> Win32Dos::createReplacementFor(std::string_view name, std::string_view source) {
  const auto target = replacementTarget(name, source);
  if (!target || target->refused) return nullptr;
  const std::wstring path = target->location.path();
  auto file = createWin32Replacement(context_, path);
  if (!file) report(GetLastError(), true, path);
  return file;
}

// Uses the same target as createReplacementFor, so the name given is the one that call would write
// to.
std::optional<std::string> Win32Dos::hostNameFor(std::string_view name, std::string_view source) {
  const auto target = replacementTarget(name, source);
  if (!target || target->refused) return std::nullopt;
  if (target->location.exists) {
    // After a fallback the leaf may be a short name or in the letter case typed, so the stored
    // name is looked up.
    if (const auto own = ownNameOf(target->location.path())) return utf8FromWide(*own);
  }
  return utf8FromWide(target->location.leaf);
}

std::optional<std::string> Win32Dos::hostNameOf(std::string_view name) {
  const auto location = locate(name);
  if (!location || !location->exists) return std::nullopt;
  const auto own = ownNameOf(location->path());
  if (!own) return std::nullopt;
  return utf8FromWide(*own);
}

// In the file system's 100-nanosecond steps: a save within the same second
// as the compile before it still counts as newer.
std::optional<std::int64_t> Win32Dos::modificationTime(std::string_view name) {
  const auto location = locate(name);
  if (!location || !location->exists) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(longPath(location->path()).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                   data.ftLastWriteTime.dwLowDateTime);
}

// ---------------------------------------------------------------- the rest

std::uint32_t Win32Dos::freeMemory() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is set first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<std::uint32_t>(
      std::min<DWORDLONG>(status.ullAvailPhys, std::numeric_limits<std::uint32_t>::max()));
}

int Win32Dos::runCommand(std::string_view line, std::string_view fileArgument) {
  // Counts one blank between the two parts: "EDIT" and "A.TXT" make 4 + 1 + 5 = 10. The limit
  // applies to the DOS text, not to the host path that replaces the argument below, which may be
  // longer.
  const std::size_t length = line.size() + (fileArgument.empty() ? 0 : 1 + fileArgument.size());
  if (length > dos::kMaxCommandLine) return -1;
  if (fileArgument.empty()) return runWin32Command(line, nullptr);
  std::wstring host;
  if (const auto location = locate(fileArgument)) {
    host = longPath(location->path());
  } else {
    // An argument that cannot be located is still passed on, just as it was typed.
    host = wideFromDos(fileArgument);
  }
  return runWin32Command(line, &host);
}

int Win32Dos::runThisProgram(std::string_view command, std::string_view fileArgument) {
  const auto location = locate(fileArgument);
  return runWin32ProgramAgain(command, location ? longPath(location->path()) : wideFromDos(fileArgument));
}

int Win32Dos::setEnvironmentVariable(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  // Refusing a leading "=" also keeps callers away from the "=X:" entries that hold each drive's
  // directory. A zero character would cut the text short in the Windows call. The split is at the
  // first "=", so "A=B=C" sets A to "B=C".
  if (equals == 0 || equals == std::string_view::npos || assignment.find('\0') != std::string_view::npos) return -1;
  const std::wstring name = wideFromDos(assignment.substr(0, equals));
  const std::wstring value = wideFromDos(assignment.substr(equals + 1));
  // As DOS SET does, an empty value removes the variable.
  return SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str()) ? 0 : -1;
}

std::string Win32Dos::programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "C:\\KINETOR.EXE";
    // A path that does not fit is cut off and the buffer size returned, so only a smaller length
    // is a whole path; otherwise the buffer doubles and the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return dosPathOf(path).value_or("C:\\KINETOR.EXE");
}

// ---------------------------------------------------------------- command line helper

namespace {

dos::FileFault faultOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return dos::FileFault::AccessDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return dos::FileFault::TooManyOpenFiles;
    default:
      return dos::FileFault::NotFound;
  }
}

}  // namespace

// Makes the script's directory the process directory and gives the script's DOS name there. The
// early returns before the attribute test leave the fault at NotFound.
ScriptLookup enterScriptDirectoryOf(const std::string& hostFilePath) {
  ScriptLookup lookup;
  lookup.fault = dos::FileFault::NotFound;
  const std::wstring given = wideFromUtf8(hostFilePath);
  if (given.empty()) return lookup;
  // The path is made absolute before the directory changes, since a relative one would then mean
  // another place.
  const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (length == 0) return lookup;
  std::wstring full(length, L'\0');
  wchar_t* leaf = nullptr;
  const DWORD got = GetFullPathNameW(given.c_str(), length, full.data(), &leaf);
  // `leaf` is null when the path ends in a separator and so names no file.
  if (got == 0 || got >= length || leaf == nullptr) return lookup;
  full.resize(got);
  const std::wstring base = leaf;
  // `leaf` points into the buffer of `full`; the resize above only shrinks the string, so the
  // pointer still holds.
  std::wstring directory = full.substr(0, static_cast<std::size_t>(leaf - full.data()));
  // "C:\WORK\" loses its last separator, but "C:\" must keep it to stay a root.
  if (directory.size() > 3 && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
  if (base.empty() || base == L"." || base == L"..") return lookup;
  // Windows finds the name in any letter case, and by its short name.
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    lookup.fault = faultOf(GetLastError());
    return lookup;
  }
  // A directory is left for the compile to find out and say so.
  if (attributes & FILE_ATTRIBUTE_DEVICE) {
    lookup.fault = dos::FileFault::NotRegularFile;
    return lookup;
  }
  if (!SetCurrentDirectoryW(directory.c_str())) {
    lookup.fault = faultOf(GetLastError());
    return lookup;
  }
  Win32Dos services;
  // By now the directory has changed, and it stays changed even when no DOS name is found; the
  // fault is then still NotFound.
  lookup.name = services.dosNameIn(directory, base);
  if (lookup.name) lookup.fault = dos::FileFault::Unknown;
  return lookup;
}

}  // namespace kinetor::platform
