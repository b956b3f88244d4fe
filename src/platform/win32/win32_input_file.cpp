// The files the batch commands read, opened as the compiler opens its own:
// files on a disk only, sized by the file system, standard input read through
// when it is a pipe.
#include <windows.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file.h"

namespace kinetor::platform {
namespace {

class InputFile : public kx::HostSource {
 public:
  // `size` is the disk file's size from where it stands; nothing for a pipe.
  InputFile(Win32Handle owned, HANDLE handle, std::optional<std::uint64_t> size)
      : HostSource(size, kPipeReadLimit), owned_(std::move(owned)), handle_(handle) {
    const LARGE_INTEGER zero{};
    if (size) SetFilePointerEx(handle_, zero, &start_, FILE_CURRENT);
  }

 private:
  std::ptrdiff_t readRaw(std::span<std::uint8_t> buffer, std::string& error) override {
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30)), &got,
                  nullptr)) {
      // The writer of a pipe closing it is its end.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      error = win32ErrorText(GetLastError());
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  bool seekRaw(std::uint64_t offset, std::string& error) override {
    LARGE_INTEGER to;
    to.QuadPart = start_.QuadPart + static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return true;
    error = win32ErrorText(GetLastError());
    return false;
  }

  Win32Handle owned_;
  HANDLE handle_;
  LARGE_INTEGER start_{};
};

// A disk file's size less where it stands; nothing for anything else.
std::optional<std::uint64_t> remainingOnDisk(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size;
  LARGE_INTEGER at;
  const LARGE_INTEGER zero{};
  if (!GetFileSizeEx(handle, &size) || !SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) return std::nullopt;
  if (at.QuadPart > size.QuadPart) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart - at.QuadPart);
}

}  // namespace

std::unique_ptr<kx::ByteSource> openInputFile(const std::string& path, std::string& error) {
  if (path == "-") {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      error = "no standard input";
      return nullptr;
    }
    return std::make_unique<InputFile>(Win32Handle(), input, remainingOnDisk(input));
  }
  const std::wstring wide = wideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = win32ErrorText(GetLastError());
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = "is a directory";
    return nullptr;
  }
  Win32Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = win32ErrorText(GetLastError());
    return nullptr;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    error = "not a regular file";
    return nullptr;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) {
    error = win32ErrorText(GetLastError());
    return nullptr;
  }
  HANDLE handle = file.get();
  return std::make_unique<InputFile>(std::move(file), handle, static_cast<std::uint64_t>(size.QuadPart));
}

}  // namespace kinetor::platform
