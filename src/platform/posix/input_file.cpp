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

class InputFile : public kx::HostSource {
 public:
  // `size` is the regular file's size; nothing for a pipe, read through.
  InputFile(HostFd owned, int fd, std::optional<std::uint64_t> size)
      : HostSource(size, kPipeReadLimit), owned_(std::move(owned)), fd_(fd), start_(size ? ::lseek(fd, 0, SEEK_CUR) : 0) {}

 private:
  std::ptrdiff_t readRaw(std::span<std::uint8_t> buffer, std::string& error) override {
    ssize_t got;
    do {
      got = ::read(fd_, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = std::strerror(errno);
    return got;
  }

  bool seekRaw(std::uint64_t offset, std::string& error) override {
    if (::lseek(fd_, start_ + static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
    error = std::strerror(errno);
    return false;
  }

  HostFd owned_;
  int fd_;
  off_t start_;  // where the file stood when opened: standard input may be past its start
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
