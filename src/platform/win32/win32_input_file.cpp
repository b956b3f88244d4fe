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

class InputFile : public kx::ByteSource {
 public:
  // `size` is the disk file's size; nothing for a pipe, read through.
  InputFile(Win32Handle owned, HANDLE handle, std::optional<std::uint64_t> size)
      : owned_(std::move(owned)), handle_(handle), size_(size) {}

  std::optional<std::uint64_t> remaining() override {
    if (!size_) return std::nullopt;
    return *size_ > position_ ? *size_ - position_ : 0;
  }

  std::ptrdiff_t read(std::span<std::uint8_t> buffer) override {
    if (!size_ && passed_ >= kPipeReadLimit) {
      error_ = "more than " + std::to_string(kPipeReadLimit >> 20) + " MiB from a pipe, more than any KX file";
      return -1;
    }
    const auto wanted = static_cast<DWORD>(
        std::min<std::uint64_t>({buffer.size(), size_ ? buffer.size() : kPipeReadLimit - passed_, 1u << 30}));
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), wanted, &got, nullptr)) {
      // The writer of a pipe closing it is its end.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      error_ = win32ErrorText(GetLastError());
      return -1;
    }
    position_ += got;
    passed_ += got;
    return static_cast<std::ptrdiff_t>(got);
  }

  std::int64_t skip(std::uint64_t count) override {
    if (!size_) return kx::skipByReading(*this, count);
    const std::uint64_t passed = std::min(count, *remaining());
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position_ + passed);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) {
      error_ = win32ErrorText(GetLastError());
      return -1;
    }
    position_ += passed;
    return static_cast<std::int64_t>(passed);
  }

  std::string error() const override { return error_; }

 private:
  Win32Handle owned_;
  HANDLE handle_;
  std::optional<std::uint64_t> size_;
  std::uint64_t position_ = 0;
  std::uint64_t passed_ = 0;
  std::string error_;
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
