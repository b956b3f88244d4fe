// The DOS services over Windows: the real drives, each with its current
// directory as DOS kept it (the "=X:" environment entries cmd.exe keeps too),
// the file system's own 8.3 names where it has them and the project's aliases
// where it has none, the real attribute bits, and device failures as critical
// errors rather than Windows dialogs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory_search.h"
#include "dos/dos_path.h"
#include "dos/dos_services.h"
#include "platform/win32/win32_context.h"

namespace kinetor::platform {

class Win32Dos : public dos::DosServices {
 public:
  Win32Dos();
  ~Win32Dos() override;

  int findFirstEntry(std::string_view pattern, std::uint8_t attributeMask, dos::FoundEntry& entry) override;
  int findNextEntry(dos::FoundEntry& entry) override;
  std::uint8_t getCurrentDrive() override;
  std::uint8_t selectDrive(std::uint8_t drive) override;
  int changeDirectory(std::string_view path) override;
  std::optional<std::string> getCurrentDirectory(int bufferSize = 80) override;
  std::uint32_t freeMemory() override;
  int runCommand(std::string_view line, std::string_view fileArgument = {}) override;
  int runThisProgram(std::string_view command, std::string_view fileArgument) override;
  int setEnvironmentVariable(std::string_view assignment) override;
  std::unique_ptr<dos::DosFile> openFile(std::string_view name, dos::OpenMode mode) override;
  std::unique_ptr<dos::DosFile> createReplacement(std::string_view name) override;
  std::unique_ptr<dos::DosFile> createReplacementFor(std::string_view name, std::string_view source) override;
  std::optional<std::string> hostNameFor(std::string_view name, std::string_view source) override;
  std::optional<std::string> hostNameOf(std::string_view name) override;
  std::optional<std::int64_t> modificationTime(std::string_view name) override;
  std::string programPath() override;

  // The host path of an existing file or directory named in DOS form.
  std::optional<std::wstring> hostPathOf(std::string_view dosPath);
  // The DOS form of an absolute host path: "C:\" and each component's DOS
  // name; nothing for a path without a drive letter.
  std::optional<std::string> dosPathOf(const std::wstring& absoluteHostPath);
  // The DOS name `hostName` shows under in `directory`.
  std::optional<std::string> dosNameIn(const std::wstring& directory, const std::wstring& hostName);

 protected:
  dos::CriticalErrorHandler exchangeCriticalErrorHandler(dos::CriticalErrorHandler handler) override;

 private:
  struct Listed {
    std::wstring hostName;
    std::string dosName;
    DWORD attributes = 0;
    std::uint64_t size = 0;
    FILETIME written{};
  };
  struct Location {
    std::wstring directory;  // full host path of the directory holding the leaf
    std::wstring leaf;       // host name: the existing one, else as given
    bool exists = false;
    DWORD attributes = 0;
    std::wstring path() const;
  };

  std::optional<std::vector<Listed>> listDirectory(const std::wstring& directory);
  std::optional<std::wstring> currentDirectoryOf(std::uint8_t drive);
  std::optional<std::wstring> resolveDirectory(const dos::DosPath& path, std::size_t componentCount);
  std::optional<std::wstring> findInDirectory(const std::wstring& directory, std::string_view component);
  std::optional<Location> locate(std::string_view dosPath);
  // Where createReplacementFor puts its file; `refused` when the name it
  // should take opens another file (by that file's short name).
  struct Target {
    Location location;
    bool refused = false;
  };
  std::optional<Target> replacementTarget(std::string_view name, std::string_view source);
  bool report(DWORD error, bool writing, const std::wstring& path);
  void rememberDirectoryOfDrive();

  std::shared_ptr<Win32Context> context_;
  // A drive made current whose medium could not be entered: DOS makes it
  // current all the same, and its first listing then meets the error.
  std::optional<std::uint8_t> unreadyDrive_;
  dos::SearchTable searches_;
};

}  // namespace kinetor::platform
