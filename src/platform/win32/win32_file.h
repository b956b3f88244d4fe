// A DOS file over a Windows file handle: text or binary reading through the
// shared DOS reader, whole-item writes, and for a replacement the hidden new
// content that commit() puts in place of the old file.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "dos/buffered_file.h"
#include "platform/win32/win32_context.h"

namespace kinetor::platform {

// A handle closed on destruction.
class Win32Handle {
 public:
  Win32Handle() = default;
  explicit Win32Handle(HANDLE handle) : handle_(handle) {}
  ~Win32Handle() { reset(); }
  Win32Handle(Win32Handle&& other) noexcept : handle_(other.release()) {}
  Win32Handle& operator=(Win32Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset() {
    if (*this) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A Windows error as the C library of the POSIX build words the same failure,
// so messages read alike on both; others in Windows's own words.
std::string win32ErrorText(DWORD error);

// The file an open handle is, or the one a path leads to (through links):
// none when there is none or Windows cannot tell.
std::optional<FileIdentity> identityOfHandle(HANDLE handle);
std::optional<FileIdentity> identityOfPath(const std::wstring& path);

class Win32File : public dos::BufferedDosFile {
 public:
  // Where a replacement goes: the target's full path, the temporary's, and
  // the attributes the target had (0 when there was none).
  struct Replacement {
    std::wstring target;
    std::wstring temporary;
    DWORD keptAttributes = 0;
    std::optional<FileIdentity> replaced;  // of the file that stands there now
  };

  Win32File(std::shared_ptr<Win32Context> context, Win32Handle handle, std::uint8_t drive, bool textMode);
  Win32File(std::shared_ptr<Win32Context> context, Win32Handle handle, std::uint8_t drive,
            Replacement replacement);
  ~Win32File() override;

  int seekFile(std::uint32_t offset) override;
  int commit() override;
  std::optional<FileIdentity> identity() const override;
  dos::FileFault writeFault() const override { return writeFault_; }

 private:
  dos::FileFault writeFault_ = dos::FileFault::Unknown;
  std::ptrdiff_t readRaw(char* buffer, std::size_t size) override;
  std::size_t writeRaw(const char* bytes, std::size_t size) override;
  bool stepBack(std::size_t bytes) override;
  void report(bool writing);

  std::shared_ptr<Win32Context> context_;
  Win32Handle handle_;
  std::uint8_t drive_;
  std::unique_ptr<Replacement> replacement_;  // until committed
};

// A new content for the file at `target`, written hidden beside it: null,
// with GetLastError() saying why, for a directory, a read-only file or a
// temporary that cannot be made. The file keeps its hidden, system and
// archive bits when the replacement takes its place. Its commit also clears
// the temporaries of the same target that runs killed before theirs left.
std::unique_ptr<Win32File> createWin32Replacement(std::shared_ptr<Win32Context> context, const std::wstring& target);

}  // namespace kinetor::platform
