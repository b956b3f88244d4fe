// The files the batch commands read, opened as the compiler opens its own:
// regular files only, without blocking on the open, sized by fstat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/host_fd.h"

namespace kinetor::platform {
namespace {

class InputFile : public kx::ByteSource {
 public:
  // `size` is the regular file's size; nothing for a pipe, read through.
  InputFile(HostFd owned, int fd, std::optional<std::uint64_t> size) : owned_(std::move(owned)), fd_(fd), size_(size) {}

  std::optional<std::uint64_t> remaining() override {
    if (!size_) return std::nullopt;
    return *size_ > position_ ? *size_ - position_ : 0;
  }

  std::ptrdiff_t read(std::span<std::uint8_t> buffer) override {
    if (!size_ && passed_ >= kPipeReadLimit) {
      error_ = "more than " + std::to_string(kPipeReadLimit >> 20) + " MiB from a pipe, more than any KX file";
      return -1;
    }
    if (!size_) buffer = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kPipeReadLimit - passed_)));
    ssize_t got;
    do {
      got = ::read(fd_, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      error_ = std::strerror(errno);
      return -1;
    }
    position_ += static_cast<std::uint64_t>(got);
    passed_ += static_cast<std::uint64_t>(got);
    return got;
  }

  std::int64_t skip(std::uint64_t count) override {
    if (!size_) return kx::skipByReading(*this, count);
    const std::uint64_t passed = std::min(count, *remaining());
    if (::lseek(fd_, static_cast<off_t>(position_ + passed), SEEK_SET) < 0) {
      error_ = std::strerror(errno);
      return -1;
    }
    position_ += passed;
    return static_cast<std::int64_t>(passed);
  }

  std::string error() const override { return error_; }

 private:
  HostFd owned_;
  int fd_;
  std::optional<std::uint64_t> size_;
  std::uint64_t position_ = 0;
  std::uint64_t passed_ = 0;
  std::string error_;
};

}  // namespace

std::unique_ptr<kx::ByteSource> openInputFile(const std::string& path, std::string& error) {
  struct stat status;
  if (path == "-" || path == "/dev/stdin") {
    if (::fstat(STDIN_FILENO, &status) != 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
      error = "is a directory";
      return nullptr;
    }
    // Standard input redirected from a file is that file, from where it stands.
    if (S_ISREG(status.st_mode)) {
      const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
      if (at >= 0 && at <= status.st_size) {
        return std::make_unique<InputFile>(HostFd(), STDIN_FILENO,
                                           static_cast<std::uint64_t>(status.st_size - at));
      }
    }
    return std::make_unique<InputFile>(HostFd(), STDIN_FILENO, std::nullopt);
  }
  // Without blocking: a FIFO without a writer would hold the open forever.
  HostFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    error = errno == EISDIR ? "is a directory" : std::strerror(errno);
    return nullptr;
  }
  if (::fstat(fd.get(), &status) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(status.st_mode)) {
    error = "is a directory";
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  const int raw = fd.get();
  return std::make_unique<InputFile>(std::move(fd), raw, static_cast<std::uint64_t>(status.st_size));
}

}  // namespace kinetor::platform
