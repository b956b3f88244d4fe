/*
 * Lists the places where a configuration file may be and opens one of them on request. The user's
 * path comes first, if the environment yields one, and the system path always follows. Opening
 * answers two questions, whether the file exists and whether it could be opened, so a caller must
 * look at both.
 */
#include "platform/posix/host_configuration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/platform.h"
#include "platform/posix/host_context.h"
#include "platform/posix/host_fd.h"
#include "platform/posix/host_file.h"

namespace kinetor::platform {

std::optional<std::string> userConfigurationPath(const char* xdgConfigHome, const char* home) {
  const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
  if (absolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/kinetor/kinetor.cfg";
  if (absolute(home)) return std::string(home) + "/.config/kinetor/kinetor.cfg";
  return std::nullopt;
}

std::vector<HostConfigurationPlace> hostConfigurationPlaces() {
  std::vector<HostConfigurationPlace> places;
  if (auto user = userConfigurationPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))) {
    places.push_back({std::move(*user), true});
  }
  places.push_back({kSystemConfigurationPath, false});
  return places;
}

HostTextFile openHostTextFile(const std::string& hostPath, bool forUpdate) {
  HostTextFile result;
  // O_NONBLOCK: a FIFO by that name is refused below rather than waited on.
  HostFd fd(::open(hostPath.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    // Any other error, such as EACCES, means something is there that cannot be opened: `exists` is
    // true and `file` stays empty. EISDIR comes from opening a directory for update.
    result.exists = errno != ENOENT && errno != ENOTDIR && errno != EISDIR;
    return result;
  }
  // What is not a regular file is no configuration file: as none there.
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) return result;
  result.exists = S_ISREG(status.st_mode);
  if (!result.exists) return result;
  // Reported as existing but without a file, just like a refused open.
  if (forUpdate && !writableByMode(status)) return result;
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  result.file = std::make_unique<HostFile>(std::make_shared<HostContext>(), std::move(fd), true);
  return result;
}

}  // namespace kinetor::platform
