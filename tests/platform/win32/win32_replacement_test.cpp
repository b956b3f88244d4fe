// What a replacement leaves beside its target on Windows: its temporary is
// hidden while it is written, and those that killed runs left are cleared by
// the next commit of the same target once their process has ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_file.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// No system gives a process so high a number.
constexpr unsigned long kNoProcess = 999999999;

// A child held suspended, so that it runs until ended. Its handle is kept
// after, so that its number goes to no other process while a test looks.
class ChildProcess {
 public:
  ChildProcess() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    wchar_t line[] = L"cmd.exe /c exit";
    PROCESS_INFORMATION made{};
    if (CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                       &made)) {
      process_ = Win32Handle(made.hProcess);
      CloseHandle(made.hThread);
      id_ = made.dwProcessId;
    }
  }
  ~ChildProcess() { end(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  unsigned long id() const { return id_; }
  void end() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 1);
      WaitForSingleObject(process_.get(), INFINITE);
    }
  }

 private:
  Win32Handle process_;
  unsigned long id_ = 0;
};

std::string temporaryOf(const std::string& target, unsigned long owner, int counter = 1) {
  return target + ".kinetor-" + std::to_string(owner) + "-" + std::to_string(counter) + "-250";
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

bool hidden(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

// Replaces ANIM.KX in the folder with `content`: true when it did.
bool replace(const TempDir& dir, const std::string& content) {
  const std::set<std::string> before = namesIn(dir.path());
  std::string error;
  const auto file = createHostReplacement((dir / "ANIM.KX").string(), error);
  if (!file) {
    ADD_FAILURE() << error;
    return false;
  }
  if (file->writeBlock(content.data(), content.size(), 1) != 1) return false;
  std::vector<std::string> made;
  for (const std::string& name : namesIn(dir.path())) {
    if (!before.count(name)) made.push_back(name);
  }
  EXPECT_EQ(made.size(), 1u) << "the temporary";
  for (const std::string& name : made) EXPECT_TRUE(hidden(dir / name)) << name << " is not hidden";
  return file->commit() == 0;
}

TEST(Win32Replacement, TheNextCommitOfTheTargetClearsTheTemporariesOfEndedRuns) {
  ChildProcess ended;
  ChildProcess running;
  ASSERT_NE(ended.id(), 0u);
  ASSERT_NE(running.id(), 0u);
  ended.end();
  TempDir dir;
  dir.write("ANIM.KX", "old");
  // Hidden, as a killed run leaves them.
  const std::vector<std::string> abandoned = {temporaryOf("ANIM.KX", kNoProcess),
                                              temporaryOf("ANIM.KX", ended.id(), 3)};
  const std::string ofRunning = temporaryOf("ANIM.KX", running.id());
  const std::string held = temporaryOf("ANIM.KX", kNoProcess, 4);
  const std::vector<std::string> kept = {
      temporaryOf("ANIM.KX", GetCurrentProcessId()),    // this process's own
      ofRunning,                                        // another running process's
      held,                                             // open in a program, as a scanner holds one
      temporaryOf("OTHER.KX", kNoProcess),              // other files'
      temporaryOf("ANIM", kNoProcess),
      "ANIM.KX.kinetor-x",                              // not of the form ours take
      "ANIM.KX.kinetor-" + std::to_string(kNoProcess),
  };
  for (const auto& name : abandoned) {
    dir.write(name, "half");
    ASSERT_TRUE(SetFileAttributesW((dir / name).c_str(), FILE_ATTRIBUTE_HIDDEN));
  }
  for (const auto& name : kept) dir.write(name, "keep");
  // A dead run's batch folder of that name: the next batch clears it.
  const std::string batchFolder = temporaryOf("ANIM.KX", kNoProcess, 2);
  dir.write(batchFolder + "/ANIM.KX", "a batch's");
  const Win32Handle holder(CreateFileW((dir / held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);

  ASSERT_TRUE(replace(dir, "new"));
  EXPECT_EQ(TempDir::read(dir / "ANIM.KX"), "new");
  for (const auto& name : abandoned) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(TempDir::read(dir / name), "keep") << name;
  EXPECT_EQ(TempDir::read(dir / batchFolder / "ANIM.KX"), "a batch's");
  std::set<std::string> left(kept.begin(), kept.end());
  left.insert({"ANIM.KX", batchFolder});
  EXPECT_EQ(namesIn(dir.path()), left);

  running.end();
  ASSERT_TRUE(replace(dir, "newer"));
  EXPECT_EQ(TempDir::read(dir / "ANIM.KX"), "newer");
  EXPECT_FALSE(fs::exists(dir / ofRunning)) << "cleared once its process ended";
}

}  // namespace
}  // namespace kinetor::platform
