// A fresh directory in the system's temporary folder for one test, removed with everything in it
// when the object goes (read-only files and directories included).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/utf8_path.h"

namespace kinetor::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / pathFromUtf8(name); }

  // Names are UTF-8.
  // Writes a file below the directory (parents created) and returns its path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;
  std::filesystem::path makeDirectory(std::string_view relative) const;
  // The file's content; empty when it cannot be read.
  static std::string read(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

// Changes the process's working directory for a scope and goes back after.
// Made with no directory, it only goes back: around code that moves itself,
// as a compile does into its script's directory.
class ScopedWorkingDirectory {
 public:
  ScopedWorkingDirectory();
  explicit ScopedWorkingDirectory(const std::filesystem::path& directory);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace kinetor::test
