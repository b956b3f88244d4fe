/*
 * Mounts a size-limited tmpfs on a directory it creates, can remount it read-only, and takes it
 * off again on destruction if the mount had succeeded.
 */
#include "support/small_disk.h"

#include <sys/mount.h>

#include <string>

namespace kinetor::test {

SmallDisk::SmallDisk(const std::filesystem::path& at, const char* size) : at_(at) {
  std::filesystem::create_directories(at_);
  mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH detaches the mount even while something on it is still open.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool SmallDisk::writeProtect() {
  return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace kinetor::test
