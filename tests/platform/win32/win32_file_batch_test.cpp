// The Win32 file batch under the contract both platforms keep, and what
// only Windows asks of it.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/win32_file.h"
#include "support/file_batch_contract.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;

// A file held open without sharing its deletion cannot be replaced or moved
// while it is: the move fails after every check passed.
class Win32BatchWorld {
 public:
  static std::string folderOf(const std::string& name, unsigned long owner) {
    return name + ".kinetor-" + std::to_string(owner) + "-1-1";
  }
  static unsigned long thisProcess() { return GetCurrentProcessId(); }
  bool block(const fs::path& file) {
    Win32Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return false;
    held_.push_back(std::move(handle));
    return true;
  }

 private:
  std::vector<Win32Handle> held_;
};

using namespace contract;  // the macro wants the bare name
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, FileBatchContract, Win32BatchWorld);

TEST(Win32FileBatch, AReadOnlyFileAtANameRefusesTheBatchBeforeAnythingMoves) {
  test::TempDir dir;
  dir.write("A", "old A");
  const fs::path b = dir.write("B", "old B");
  ASSERT_TRUE(SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_READONLY));
  std::string error;
  {
    const auto batch = createHostFileBatch(dir.path().string(), "list", error);
    ASSERT_TRUE(batch) << error;
    const DWORD folder = GetFileAttributesW(fs::path(batch->pathOf("")).parent_path().c_str());
    EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_HIDDEN)) << "the folder is hidden";
    for (const char* name : {"A", "B"}) std::ofstream(batch->pathOf(name)) << "new " << name;
    error = batch->commit({"A", "B"}, {});
  }
  EXPECT_EQ(error, "B: is read-only");
  EXPECT_EQ(test::TempDir::read(dir / "A"), "old A");
  EXPECT_EQ(test::TempDir::read(b), "old B");
  SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(contract::namesIn(dir.path()), (std::set<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace kinetor::platform
