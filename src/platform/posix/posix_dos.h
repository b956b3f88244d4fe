// The DOS services over the host file system, seen as the one drive C: whose
// root is the host's "/". The current directory is the process's own, so
// child programs start in it. Host names that are not 8.3 names are shown
// and opened under aliases (see short_names.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/directory_names.h"
#include "dos/directory_search.h"
#include "dos/dos_path.h"
#include "dos/dos_services.h"
#include "platform/platform.h"
#include "platform/posix/host_context.h"
#include "platform/posix/host_file.h"

namespace kinetor::platform {

class PosixDos : public dos::DosServices {
 public:
  PosixDos();
  ~PosixDos() override;

  int findFirstEntry(std::string_view pattern, std::uint8_t attributeMask, dos::FoundEntry& entry) override;
  int findNextEntry(dos::FoundEntry& entry) override;
  int findFirstListed(std::string_view filePattern, dos::FoundEntry& entry) override;
  int findNextListed(std::string_view filePattern, dos::FoundEntry& entry) override;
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
  std::optional<std::string> hostNameOf(std::string_view name) override;
  std::optional<std::int64_t> modificationTime(std::string_view name) override;
  std::optional<FileVersion> fileVersion(std::string_view name) override;
  std::unique_ptr<dos::DosFile> createReplacementFor(std::string_view name, std::string_view source) override;
  std::optional<std::string> hostNameFor(std::string_view name, std::string_view source) override;
  dos::FileFault lastFileFault() override { return lastFault_; }
  std::string programPath() override;

  // The DOS form of an absolute host path: "C:\" and each component's DOS name.
  std::string dosPathOf(const std::string& absoluteHostPath);
  // programPath() for the given program file: a name without an extension
  // gets ".EXE", so the configuration file's name derived from it works.
  std::string programPathFor(const std::string& absoluteHostPath);

  // For tests: the nth host call of that kind from now fails with `error`
  // (an errno value), as if the host had returned it.
  void injectHostError(HostCall call, int nthCall, int error);

 protected:
  dos::CriticalErrorHandler exchangeCriticalErrorHandler(dos::CriticalErrorHandler handler) override;

 private:
  struct Location {
    std::string directory;  // host path of the directory holding the leaf
    std::string leaf;       // host name: the existing one, else as given
    bool exists = false;
  };
  std::optional<std::string> resolveDirectory(const dos::DosPath& path, std::size_t componentCount);
  std::optional<Location> locate(std::string_view dosPath);
  // Where createReplacementFor puts its file.
  std::optional<Location> replacementTarget(std::string_view name, std::string_view source);
  std::optional<std::string> findInDirectory(const std::string& directory, std::string_view component);
  std::string dosNameIn(int parentFd, const std::string& component);
  // listedFiles: for a listing, the files it shows; the others are not looked at.
  int startSearch(std::string_view pattern, std::uint8_t attributeMask, const std::string* listedFiles,
                  dos::FoundEntry& entry);
  void noteFault(int error);

  std::shared_ptr<HostContext> context_;
  const HostIdentity identity_;
  dos::FileFault lastFault_ = dos::FileFault::Unknown;
  DirectoryNameCache names_;
  dos::SearchTable searches_;
};

// A new content for `target` in the host directory `directory`, written
// beside it and put in place by commit(). Null (errno set, and `fault` when
// given) where "w+b" would fail: a read-only, immutable or non-regular
// existing file, no such directory. `identity`: who we are, when known.
std::unique_ptr<dos::DosFile> createReplacementIn(const std::shared_ptr<HostContext>& context, std::string directory,
                                                  std::string target, bool exists, dos::FileFault* fault = nullptr,
                                                  const HostIdentity* identity = nullptr);

}  // namespace kinetor::platform
