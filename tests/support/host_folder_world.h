// The host side of a DOS contract world over real folders: a fresh folder
// below a temporary one, the current directory while the world lives, and
// its files changed and read with std::filesystem. Each platform's world adds
// its services and what differs between hosts (read-only bits, times, open
// files).
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace kinetor::test {

class HostFolderWorld {
 public:
  HostFolderWorld() : work_(dir_.makeDirectory("work")), cwd_(work_) {}

  void addFile(std::string_view name, std::string_view content) { dir_.write("work/" + std::string(name), content); }
  void addDirectory(std::string_view name) { dir_.makeDirectory("work/" + std::string(name)); }
  std::optional<std::string> content(std::string_view name) {
    if (!std::filesystem::is_regular_file(work_ / name)) return std::nullopt;
    return TempDir::read(work_ / name);
  }
  std::vector<std::string> hostNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void removeDirectory(std::string_view name) { std::filesystem::remove_all(work_ / name); }
  const std::filesystem::path& work() const { return work_; }

 private:
  TempDir dir_;
  std::filesystem::path work_;
  ScopedWorkingDirectory cwd_;
};

}  // namespace kinetor::test
