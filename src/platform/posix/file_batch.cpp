// Files written into a private hidden folder and moved into their folder
// together: the frames of a play, too many to hold open as unnamed
// temporaries.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/host_fd.h"
#include "platform/posix/host_file.h"

namespace kinetor::platform {
namespace {

// Inside the batch's folder: the old files a commit replaced without a swap,
// kept until the batch goes so that a failure part-way can put them back.
constexpr const char* kReplacedFolder = kTemporaryInnerFolder;

// A file system that cannot swap or refuse to replace in a rename.
bool renameFlagsUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

class PosixFileBatch : public HostFileBatch {
 public:
  PosixFileBatch(HostFd directory, std::string directoryPath, std::string folderName, HostFd folder)
      : directory_(std::move(directory)), folderPath_(std::move(directoryPath)), folderName_(std::move(folderName)),
        folder_(std::move(folder)) {
    if (folderPath_.empty() || folderPath_.back() != '/') folderPath_ += '/';
    folderPath_ += folderName_ + "/";
  }

  // After a commit the folder holds the old files that were replaced.
  ~PosixFileBatch() override {
    replaced_.reset();
    folder_.reset();
    removeTemporaryFolder(directory_.get(), folderName_, kReplacedFolder);
  }

  std::string pathOf(const std::string& name) const override { return folderPath_ + name; }

  std::string commit(const BatchNames& names, const std::vector<std::string>& dropped) override {
    std::vector<bool> replacing(names.count);
    for (std::size_t i = 0; i < names.count; ++i) {
      const std::string name = names.name(i);
      struct stat status;
      if (::fstatat(folder_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        return name + ": was not written";
      }
      if (::fstatat(directory_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return name + ": " + std::strerror(errno);
        continue;
      }
      if (S_ISDIR(status.st_mode)) return name + ": is a directory";
      if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) return name + ": exists and is not a regular file";
      replacing[i] = true;
    }
    // Each old file is swapped into the hidden folder, so a failure part-way
    // can swap it back.
    Made made;
    for (std::size_t i = 0; i < names.count; ++i) {
      const std::string name = names.name(i);
      const Move move = put(name, replacing[i]);
      if (move.error != 0) {
        undo(names, dropped, made);
        return name + ": " + std::strerror(move.error);
      }
      made.kinds.push_back(move.kind);
    }
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      const char* leaf = dropped[i].c_str();
      struct stat status;
      if (::fstatat(directory_.get(), leaf, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
        continue;
      }
      if (::renameat(directory_.get(), leaf, folder_.get(), leaf) != 0) {
        const int error = errno;
        undo(names, dropped, made);
        return dropped[i] + ": " + std::strerror(error);
      }
      made.dropped.push_back(i);
    }
    return {};
  }

 private:
  enum class Kind : std::uint8_t { Added, Swapped, Replaced };
  struct Move {
    Kind kind = Kind::Added;
    int error = 0;
  };
  // The moves a commit made, to undo it: how the nth of its names went in,
  // and which of the dropped went out.
  struct Made {
    std::vector<Kind> kinds;
    std::vector<std::size_t> dropped;
  };

  Move put(const std::string& name, bool replacing) {
    const char* leaf = name.c_str();
    const unsigned flag = replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(folder_.get(), leaf, directory_.get(), leaf, flag) == 0) {
      return {replacing ? Kind::Swapped : Kind::Added, 0};
    }
    // Another run put the file there since the batch began: this one's
    // replaces it, as a run after it would have.
    if (!replacing && errno == EEXIST) return put(name, true);
    if (!renameFlagsUnsupported(errno)) return {Kind::Added, errno};
    if (!replacing) {
      if (::renameat(folder_.get(), leaf, directory_.get(), leaf) == 0) return {Kind::Added, 0};
      return {Kind::Added, errno};
    }
    // No swap here: the old file is kept in the folder of replaced ones by a
    // second name, and the new one takes its place in one step; without hard
    // links, the old one is moved there first.
    if (!replaced_) {
      if (::mkdirat(folder_.get(), kReplacedFolder, 0700) != 0 && errno != EEXIST) return {Kind::Added, errno};
      replaced_ = HostFd(::openat(folder_.get(), kReplacedFolder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!replaced_) return {Kind::Added, errno};
    }
    if (::linkat(directory_.get(), leaf, replaced_.get(), leaf, 0) == 0) {
      if (::renameat(folder_.get(), leaf, directory_.get(), leaf) == 0) return {Kind::Replaced, 0};
      const int error = errno;
      ::unlinkat(replaced_.get(), leaf, 0);
      return {Kind::Added, error};
    }
    if (::renameat(directory_.get(), leaf, replaced_.get(), leaf) != 0) return {Kind::Added, errno};
    if (::renameat(folder_.get(), leaf, directory_.get(), leaf) == 0) return {Kind::Replaced, 0};
    const int error = errno;
    ::renameat(replaced_.get(), leaf, directory_.get(), leaf);
    return {Kind::Added, error};
  }

  // Last move first.
  void undo(const BatchNames& names, const std::vector<std::string>& dropped, const Made& made) {
    for (auto i = made.dropped.rbegin(); i != made.dropped.rend(); ++i) {
      ::renameat(folder_.get(), dropped[*i].c_str(), directory_.get(), dropped[*i].c_str());
    }
    for (std::size_t i = made.kinds.size(); i-- > 0;) {
      const std::string name = names.name(i);
      const char* leaf = name.c_str();
      switch (made.kinds[i]) {
        case Kind::Swapped:
          ::renameat2(folder_.get(), leaf, directory_.get(), leaf, RENAME_EXCHANGE);
          break;
        case Kind::Replaced:
          ::renameat(replaced_.get(), leaf, directory_.get(), leaf);
          break;
        case Kind::Added:
          ::renameat(directory_.get(), leaf, folder_.get(), leaf);
          break;
      }
    }
  }

  HostFd directory_;
  std::string folderPath_;
  std::string folderName_;
  HostFd folder_;
  HostFd replaced_;  // made the first time a file cannot be swapped
};

}  // namespace

void removeAbandonedBatches(const std::string& directory) {
  HostFd directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directoryFd) removeAbandonedTemporaries(directoryFd.get(), {}, Abandoned::Folders);
}

std::unique_ptr<HostFileBatch> createHostFileBatch(const std::string& directory, const std::string& name,
                                                   std::string& error) {
  HostFd directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd) {
    error = std::strerror(errno);
    return nullptr;
  }
  // A run killed before it removed its folder left it, for this file or
  // another: cleared here.
  removeAbandonedTemporaries(directoryFd.get(), {}, Abandoned::Folders);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string folderName = temporaryNameFor(name);
    if (::mkdirat(directoryFd.get(), folderName.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return nullptr;
    }
    HostFd folder(::openat(directoryFd.get(), folderName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
      error = std::strerror(errno);
      ::unlinkat(directoryFd.get(), folderName.c_str(), AT_REMOVEDIR);
      return nullptr;
    }
    return std::make_unique<PosixFileBatch>(std::move(directoryFd), directory, std::move(folderName),
                                            std::move(folder));
  }
  error = std::strerror(EEXIST);
  return nullptr;
}

}  // namespace kinetor::platform
