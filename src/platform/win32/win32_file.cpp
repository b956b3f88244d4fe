/*
 * Carries DOS reads, writes and seeks to a Windows handle and turns failures into DOS results,
 * telling the shared context about device errors on the way. A replacement is written under a
 * temporary name: createWin32Replacement makes the temporary, the Win32File fills it, and commit
 * moves it over the target. While replacement_ is set the content is uncommitted and the
 * destructor deletes it; commit clears the member only once the move has succeeded. The temporary
 * is opened without sharing, so its handle has to be closed before it can be moved or deleted.
 */
#include "platform/win32/win32_file.h"

#include <algorithm>
#include <string>

#include "platform/win32/temporaries.h"

namespace kinetor::platform {
namespace {

// A full disk is a short write, as DOS gives it, not a device failure.
bool diskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// One ReadFile or WriteFile moves at most this much.
constexpr std::size_t kChunk = 1u << 30;

}  // namespace

std::string win32ErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    default:
      break;
  }
  // FormatMessageA allocates the text itself and stores its address through this pointer, hence
  // the cast below. On failure the length is 0 and the pointer stays null, which LocalFree
  // accepts.
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "Windows error " + std::to_string(error);
  LocalFree(text);
  // System messages end in a full stop and a line break: "The handle is invalid.\r\n" loses its
  // last three characters here.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  // The index is unique only within a volume, so the serial number goes with it. The high half is
  // widened before the shift: halves 1 and 2 give 0x100000002.
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// No access asked, so a file that another program holds open is still known;
// backup semantics open a directory too.
std::optional<FileIdentity> identityOfPath(const std::wstring& path) {
  const Win32Handle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  return identityOfHandle(handle.get());
}

std::unique_ptr<Win32File> createWin32Replacement(std::shared_ptr<Win32Context> context, const std::wstring& target) {
  // Zero means that no target exists; an existing one with none of the kept bits gets
  // FILE_ATTRIBUTE_NORMAL instead, so the two cases stay apart.
  DWORD kept = 0;
  if (const DWORD attributes = GetFileAttributesW(target.c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) {
      // The attribute query succeeded, so the reason for the refusal has to be set by hand for the
      // caller.
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
  }
  const std::optional<FileIdentity> replaced = kept != 0 ? identityOfPath(target) : std::nullopt;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring temporary = temporaryPathFor(target);
    // CREATE_NEW fails on a name already taken rather than emptying that file, and the loop then
    // asks for a path again; other errors end it at once.
    Win32Handle handle(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (handle) {
      return std::make_unique<Win32File>(std::move(context), std::move(handle), driveOfPath(target),
                                         Win32File::Replacement{target, std::move(temporary), kept, replaced});
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return nullptr;
}

Win32File::Win32File(std::shared_ptr<Win32Context> context, Win32Handle handle, std::uint8_t drive, bool textMode)
    : BufferedDosFile(textMode), context_(std::move(context)), handle_(std::move(handle)), drive_(drive) {}

Win32File::Win32File(std::shared_ptr<Win32Context> context, Win32Handle handle, std::uint8_t drive,
                     Replacement replacement)
    : BufferedDosFile(false), context_(std::move(context)), handle_(std::move(handle)), drive_(drive),
      replacement_(std::make_unique<Replacement>(std::move(replacement))) {}

std::optional<FileIdentity> Win32File::identity() const {
  // Until the commit this object stands for the file it will replace, not for its temporary; there
  // is no identity if the target did not exist.
  if (replacement_) return replacement_->replaced;
  return identityOfHandle(handle_.get());
}

Win32File::~Win32File() {
  handle_.reset();
  if (replacement_) DeleteFileW(replacement_->temporary.c_str());
}

void Win32File::report(bool writing) { context_->report(GetLastError(), writing, drive_); }

std::ptrdiff_t Win32File::readRaw(char* buffer, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(std::min(size, kChunk)), &got, nullptr)) {
    report(false);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

bool Win32File::stepBack(std::size_t bytes) {
  LARGE_INTEGER back;
  // Converted to signed before negating, so that 3 becomes -3 whatever the width of size_t.
  back.QuadPart = -static_cast<LONGLONG>(bytes);
  if (SetFilePointerEx(handle_.get(), back, nullptr, FILE_CURRENT)) return true;
  report(true);
  return false;
}

std::size_t Win32File::writeRaw(const char* bytes, std::size_t size) {
  DWORD put = 0;
  if (WriteFile(handle_.get(), bytes, static_cast<DWORD>(std::min(size, kChunk)), &put, nullptr) && put > 0) {
    return put;
  }
  // Saved first, because the report may itself change the last error.
  const DWORD error = GetLastError();
  if (!diskFull(error)) context_->report(error, true, drive_);
  writeFault_ = error == ERROR_FILE_TOO_LARGE ? dos::FileFault::TooLarge
                : diskFull(error)            ? dos::FileFault::DiskFull
                                             : dos::FileFault::Unknown;
  return 0;
}

int Win32File::seekFile(std::uint32_t offset) {
  // Bytes read ahead belong to the old position and would otherwise be served after the seek.
  discardReadAhead();
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (!SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN)) {
    report(false);
    return -1;
  }
  return 0;
}

// The temporary takes the target's name in one step; it was written with
// its name hidden, and leaves with the attributes the target had.
int Win32File::commit() {
  if (!replacement_) return 0;
  // Closed before the move, which the unshared handle would block; nothing can be written after
  // this, even if the commit fails.
  handle_.reset();
  // A run killed between making its temporary and putting it in place left
  // the temporary: the next commit of the same target clears it. One still
  // held open is not deleted.
  for (const std::wstring& left : abandonedTemporaries(replacement_->target, Abandoned::Files)) {
    DeleteFileW(left.c_str());
  }
  // The attributes go on before the move, so a target that was visible does not appear hidden
  // under its own name.
  const DWORD attributes = replacement_->keptAttributes ? replacement_->keptAttributes : FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileAttributesW(replacement_->temporary.c_str(), attributes) ||
      !MoveFileExW(replacement_->temporary.c_str(), replacement_->target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    report(true);
    return -1;  // the destructor removes the temporary
  }
  // The temporary's name is no longer this object's, so the destructor must not delete it.
  replacement_.reset();
  return 0;
}

}  // namespace kinetor::platform
