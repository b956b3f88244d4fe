/*
 * Gives tests a private directory on disk and a way to restore the working directory. The
 * constructor claims a new directory and keeps its path, which write and makeDirectory extend with
 * UTF-8 relative names. Setup failures throw, while both destructors take error codes and ignore
 * failures.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kinetor::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // create_directory fails on a name that exists, so two tests never share one.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("kinetor-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      // Replaces whatever mode the umask left, so the owner has full access and others have none.
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code error;
  // Make everything writable first, so read-only directories can be emptied.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Changing permissions follows links, so a link could otherwise alter a target outside the
    // tree.
    if (it->is_symlink(error)) continue;
    // Runs before the iterator advances, so a directory gets its owner bits back before the walk
    // tries to enter it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

fs::path TempDir::write(std::string_view relative, std::string_view content) const {
  const fs::path file = path_ / pathFromUtf8(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open also sets the stream's fail state, so it is caught here too.
  if (!out) throw std::runtime_error("cannot write " + utf8FromPath(file));
  return file;
}

fs::path TempDir::makeDirectory(std::string_view relative) const {
  const fs::path directory = path_ / pathFromUtf8(relative);
  fs::create_directories(directory);
  return directory;
}

std::string TempDir::read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ScopedWorkingDirectory::ScopedWorkingDirectory() : previous_(fs::current_path()) {}

// The old directory is saved first; if the change throws, the destructor won't run and nothing has
// moved.
ScopedWorkingDirectory::ScopedWorkingDirectory(const fs::path& directory) : previous_(fs::current_path()) {
  fs::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code error;
  fs::current_path(previous_, error);
}

}  // namespace kinetor::test
