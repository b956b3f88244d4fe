// A tmpfs of a given size mounted for one test, to meet a real full disk or a
// write-protected one. Mounting needs CAP_SYS_ADMIN: check mounted() and skip
// with a reason where the machine does not allow it.
#pragma once

#include <filesystem>

namespace kinetor::test {

class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& at, const char* size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Remounts it read-only; false when that was refused.
  bool writeProtect();

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace kinetor::test
