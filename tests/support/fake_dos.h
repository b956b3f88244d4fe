// An in-memory DOS machine for tests: drives of directories and files, the
// search, the text and binary files, the replacement files, the environment
// and the command processor, with faults injected at chosen calls.
//
//   FakeDos dos;                                     // drives A..C, C current
//   dos.addFile("C:\\SUB\\WALK.KXS", "TITLE\r\n");   // parents made as needed
//   dos.injectFault(FakeDos::Operation::Write, 3);   // the 3rd write from now
//   dos.setDiskSpace(1000);                          // writes short after 1000 bytes
//   ... run the code under test ...
//   EXPECT_EQ(dos.criticalErrors().size(), 1u);
//   EXPECT_EQ(dos.openFileCount(), 0);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_services.h"

namespace kinetor::dos {

class FakeDos : public DosServices {
 public:
  enum class Operation : std::uint8_t {
    Open,               // openFile
    CreateReplacement,  // createReplacement
    Read,               // readBlock
    ReadLine,           // readLine
    Write,              // writeBlock
    Seek,               // seekFile
    Commit,             // commit (of any file)
    Search,             // findFirstEntry and findNextEntry
    ChangeDirectory,    // changeDirectory
    CurrentDirectory,   // getCurrentDirectory
  };
  enum class Fault : std::uint8_t {
    DiskError,    // critical error, status bit 15 clear
    DeviceError,  // critical error, status bit 15 set
  };
  // The order the search gives a directory's entries in ("." and ".." first).
  enum class SearchOrder : std::uint8_t { Insertion, ReverseInsertion, ByName };

  struct CriticalError {
    std::uint8_t errorCode;
    std::uint16_t status;
  };
  struct CommandRun {
    std::string line;
    std::string fileArgument;
    int result;
    std::map<std::string, std::string> environment;  // as the child got it
  };
  // Runs in place of the child program; its result is runCommand's. Without
  // a hook a command "ends" with 0. runCommand gives -1 and runs nothing
  // without a command processor or for a line (with the blank and the file
  // argument) over 123 characters; every call is recorded either way.
  using CommandHook = std::function<int(FakeDos& dos, std::string_view line, std::string_view fileArgument)>;

  static constexpr std::uint16_t kDefaultTime = (12 << 11) | (30 << 5);        // 12:30:00
  static constexpr std::uint16_t kDefaultDate = ((1994 - 1980) << 9) | (5 << 5) | 17;  // 1994-05-17

  FakeDos();
  ~FakeDos() override;

  // --- building the drives; paths in DOS form, relative to the current
  // directory or with a drive. Parents are created as needed. Building and
  // inspecting count no calls and meet no fault or missing medium.
  void addFile(std::string_view path, std::string content, std::uint8_t attribute = kAttrArchive);
  void addDirectory(std::string_view path, std::uint8_t attribute = kAttrDirectory);
  bool remove(std::string_view path);  // a directory with everything in it
  bool setAttribute(std::string_view path, std::uint8_t attribute);
  bool setTimestamp(std::string_view path, std::uint16_t time, std::uint16_t date);
  std::optional<std::string> fileContent(std::string_view path) const;
  std::optional<std::uint8_t> attribute(std::string_view path) const;
  bool exists(std::string_view path) const;
  // Names in the directory as stored, in insertion order.
  std::vector<std::string> directoryNames(std::string_view path) const;

  void setSearchOrder(SearchOrder order);
  void setDriveCount(std::uint8_t count);
  void setCurrentDrive(std::uint8_t drive);
  // Every access to the drive then raises a disk critical error (drive not ready).
  void setNoMedium(std::uint8_t drive, bool noMedium = true);

  // --- faults
  // The nth call of the operation from now (1 = the next one) raises the
  // critical error and fails; with `persistent`, every call from then on.
  void injectFault(Operation operation, int nthCall, Fault fault = Fault::DiskError,
                   bool persistent = false);
  void clearFaults();
  // Writes after `bytes` more bytes are short: they move only what fits, and
  // raise no critical error, as a full DOS disk does. Nothing = unlimited.
  void setDiskSpace(std::optional<std::uint64_t> bytes);
  // Calls of the operation so far, failed ones included.
  int callCount(Operation operation) const;
  const std::vector<CriticalError>& criticalErrors() const;

  // --- the rest of the machine
  // What freeMemory() says, and the most allocateMemory() gives at once.
  void setFreeMemory(std::uint32_t bytes);
  void setCommandProcessor(bool present);
  void setCommandHook(CommandHook hook);
  const std::vector<CommandRun>& commandRuns() const;
  const std::map<std::string, std::string>& environment() const;
  void setProgramPath(std::string path);
  int openFileCount() const;

  // --- DosServices
  int findFirstEntry(std::string_view pattern, std::uint8_t attributeMask, FoundEntry& entry) override;
  int findNextEntry(FoundEntry& entry) override;
  std::uint8_t getCurrentDrive() override;
  std::uint8_t selectDrive(std::uint8_t drive) override;
  int changeDirectory(std::string_view path) override;
  std::optional<std::string> getCurrentDirectory(int bufferSize = 80) override;
  std::uint32_t freeMemory() override;
  int runCommand(std::string_view line, std::string_view fileArgument = {}) override;
  int setEnvironmentVariable(std::string_view assignment) override;
  std::unique_ptr<DosFile> openFile(std::string_view name, OpenMode mode) override;
  std::unique_ptr<DosFile> createReplacement(std::string_view name) override;
  std::unique_ptr<DosFile> createReplacementFor(std::string_view name, std::string_view source) override;
  std::optional<std::string> hostNameFor(std::string_view name, std::string_view source) override;
  std::optional<std::string> hostNameOf(std::string_view name) override;
  std::unique_ptr<std::uint8_t[]> allocateMemory(std::size_t bytes) override;
  std::string programPath() override;

  struct State;  // shared with the open files, so either may go first

 protected:
  CriticalErrorHandler exchangeCriticalErrorHandler(CriticalErrorHandler handler) override;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kinetor::dos
