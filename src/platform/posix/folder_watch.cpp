// Change notification through inotify: one descriptor for every folder, read
// whole at each wait so that a burst of changes wakes the caller once.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/host_fd.h"

namespace kinetor::platform {
namespace {

// A save in place ends with the close of the written file; a save by rename
// with the move into the folder; a touch sets the times. Writes in between
// are not waited for: a half-written file is not worth a look.
constexpr std::uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF;

class InotifyWatch final : public FolderWatch {
 public:
  explicit InotifyWatch(HostFd fd) : fd_(std::move(fd)) {}

  bool add(const std::string& hostPath, std::string& error) override {
    if (::inotify_add_watch(fd_.get(), hostPath.c_str(), kChanges | IN_ONLYDIR) >= 0) return true;
    error = std::strerror(errno);
    return false;
  }

  bool wait(int timeoutMs) override {
    pollfd in{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&in, 1, timeoutMs);
    if (ready <= 0) return false;
    // Everything that came so far is one change to the caller.
    alignas(inotify_event) char events[16384];
    while (::read(fd_.get(), events, sizeof events) > 0) {
    }
    return true;
  }

 private:
  HostFd fd_;
};

}  // namespace

std::unique_ptr<FolderWatch> watchFolders(std::string& error) {
  HostFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd) {
    error = std::string("no change notification: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(std::move(fd));
}

}  // namespace kinetor::platform
