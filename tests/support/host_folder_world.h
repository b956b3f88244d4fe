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

#include "core/utf8_path.h"
#include "support/temp_dir.h"

namespace kinetor::test {

class HostFolderWorld {
 public:
  HostFolderWorld() : work_(dir_.makeDirectory("work")), cwd_(work_) {}

  void addFile(std::string_view name, std::string_view content) { dir_.write("work/" + std::string(name), content); }
  void addDirectory(std::string_view name) { dir_.makeDirectory("work/" + std::string(name)); }
  std::optional<std::string> content(std::string_view name) {
    const std::filesystem::path file = work_ / pathFromUtf8(name);
    if (!std::filesystem::is_regular_file(file)) return std::nullopt;
    return TempDir::read(file);
  }
  std::vector<std::string> hostNames(std::string_view folder = {}) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_ / pathFromUtf8(folder))) {
      names.push_back(utf8FromPath(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void removeDirectory(std::string_view name) { std::filesystem::remove_all(work_ / pathFromUtf8(name)); }
  const std::filesystem::path& work() const { return work_; }

 private:
  TempDir dir_;
  std::filesystem::path work_;
  ScopedWorkingDirectory cwd_;
};

}  // namespace kinetor::test
