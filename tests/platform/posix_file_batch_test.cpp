// A batch of files moved into their folder together, under the contract
// both platforms keep: a move that fails part-way puts back what the moves
// before it replaced or took away.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/file_batch_contract.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;

// Makes a file immutable for a scope, where the file system and our rights
// allow it: a rename over it or of it then fails after every check passed.
class Immutable {
 public:
  explicit Immutable(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) { set(true); }
  ~Immutable() {
    if (made_) set(false);
    if (fd_ >= 0) ::close(fd_);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool made() const { return made_; }

 private:
  void set(bool on) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    made_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0 && on;
  }

  int fd_;
  bool made_ = false;
};

class PosixBatchWorld {
 public:
  static std::string folderOf(const std::string& name, unsigned long owner) {
    return "." + name + ".kinetor-" + std::to_string(owner) + "-1-1";
  }
  static unsigned long thisProcess() { return static_cast<unsigned long>(::getpid()); }
  bool block(const fs::path& file) { return locks_.emplace_back(std::make_unique<Immutable>(file))->made(); }

 private:
  std::vector<std::unique_ptr<Immutable>> locks_;
};

using namespace contract;  // the macro wants the bare name
INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileBatchContract, PosixBatchWorld);

}  // namespace
}  // namespace kinetor::platform
