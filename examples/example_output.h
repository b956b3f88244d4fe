// What the examples' drawing tools share: each file is written beside its
// place and renamed into it, as two builds may share a directory, and every
// file goes into every directory named on the command line.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace kinetor::examples {

struct OutputFile {
  std::string name;
  // Writes the whole file at the path given (the partial one); false on failure.
  std::function<bool(const std::filesystem::path&)> write;
};

inline bool writeInPlace(const std::filesystem::path& path, const OutputFile& file) {
  std::filesystem::path partial = path;
  partial += "." + std::to_string(::getpid()) + ".part";
  if (!file.write(partial)) return false;
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

// The tools' main: usage: TOOL DIR... writes every file into each DIR (made
// when missing); 1 when a file could not be written.
inline int writeIntoEachDirectory(int argc, char** argv, const char* tool, const std::vector<OutputFile>& files) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR...\n", tool);
    return 64;
  }
  int status = 0;
  for (int d = 1; d < argc; ++d) {
    const std::filesystem::path directory = argv[d];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    for (const OutputFile& file : files) {
      if (!writeInPlace(directory / file.name, file)) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, (directory / file.name).c_str());
        status = 1;
      }
    }
  }
  return status;
}

}  // namespace kinetor::examples
