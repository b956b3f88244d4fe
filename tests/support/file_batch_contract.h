// What every implementation of the host file batch promises, as one typed
// suite run on each platform. An implementation's test file gives a world
// and instantiates it:
//
//   using namespace kinetor::platform::contract;  // the macro wants the bare name
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, FileBatchContract, PosixBatchWorld);
//
// A world names the hidden folder a run of process `owner` makes for the
// batch named `name`, and can make a later move of a file fail after every
// check has passed, for as long as the world lives:
//
//   static std::string folderOf(const std::string& name, unsigned long owner);
//   static unsigned long thisProcess();
//   bool block(const std::filesystem::path& file);  // false: not here
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace kinetor::platform::contract {

namespace fs = std::filesystem;

// No system gives a process so high a number.
inline constexpr unsigned long kNoProcess = 999999999;

inline std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

template <typename World>
class FileBatchContract : public testing::Test {
 protected:
  std::unique_ptr<HostFileBatch> batch(const std::vector<std::string>& written) {
    std::string error;
    std::unique_ptr<HostFileBatch> made = createHostFileBatch(dir.path().string(), "list", error);
    EXPECT_TRUE(made) << error;
    if (made) {
      for (const std::string& name : written) std::ofstream(made->pathOf(name), std::ios::binary) << "new " << name;
    }
    return made;
  }

  World world;
  test::TempDir dir;
};

TYPED_TEST_SUITE_P(FileBatchContract);

TYPED_TEST_P(FileBatchContract, ACommitReplacesAddsAndDropsAndLeavesNoFolder) {
  this->dir.write("A", "old A");
  this->dir.write("D", "old D");
  this->dir.write("K", "kept");
  {
    const auto batch = this->batch({"A", "B"});
    ASSERT_TRUE(batch);
    EXPECT_EQ(namesIn(this->dir.path()).size(), 4u) << "the batch's folder is in the directory";
    EXPECT_EQ(batch->commit({"A", "B"}, {"D", "gone"}), "");
  }
  EXPECT_EQ(test::TempDir::read(this->dir / "A"), "new A");
  EXPECT_EQ(test::TempDir::read(this->dir / "B"), "new B");
  EXPECT_EQ(namesIn(this->dir.path()), (std::set<std::string>{"A", "B", "K"}));
}

// Each move of a commit can fail: a replacement (C), or a file it drops (E).
TYPED_TEST_P(FileBatchContract, AMoveThatFailsPutsBackEveryFileAlreadyMoved) {
  for (const char* blocked : {"C", "E"}) {
    SCOPED_TRACE(blocked);
    const test::TempDir dir;
    dir.write("A", "old A");
    dir.write("C", "old C");
    dir.write("D", "old D");
    dir.write("E", "old E");
    TypeParam world;
    if (!world.block(dir / blocked)) GTEST_SKIP() << "cannot make a move fail here";
    std::string error;
    {
      const std::unique_ptr<HostFileBatch> batch = createHostFileBatch(dir.path().string(), "list", error);
      ASSERT_TRUE(batch) << error;
      for (const char* name : {"A", "B", "C"}) std::ofstream(batch->pathOf(name)) << "new " << name;
      error = batch->commit({"A", "B", "C"}, {"D", "E"});
    }
    EXPECT_EQ(error.substr(0, 3), std::string(blocked) + ": ") << error;
    for (const char* name : {"A", "C", "D", "E"}) {
      EXPECT_EQ(test::TempDir::read(dir / name), std::string("old ") + name) << name;
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"A", "C", "D", "E"}));
  }
}

TYPED_TEST_P(FileBatchContract, AFolderAtANameRefusesTheBatchBeforeAnythingMoves) {
  this->dir.write("A", "old A");
  this->dir.write("B/inside", "kept");
  this->dir.write("D", "old D");
  std::string error;
  {
    const auto batch = this->batch({"A", "B"});
    ASSERT_TRUE(batch);
    error = batch->commit({"A", "B"}, {"D"});
  }
  EXPECT_EQ(error, "B: is a directory");
  EXPECT_EQ(test::TempDir::read(this->dir / "A"), "old A");
  EXPECT_EQ(test::TempDir::read(this->dir / "B" / "inside"), "kept");
  EXPECT_EQ(namesIn(this->dir.path()), (std::set<std::string>{"A", "B", "D"}));
}

TYPED_TEST_P(FileBatchContract, ABatchNotCommittedLeavesTheFolderAsItWas) {
  this->dir.write("A", "old A");
  this->batch({"A", "B"}).reset();
  EXPECT_EQ(test::TempDir::read(this->dir / "A"), "old A");
  EXPECT_EQ(namesIn(this->dir.path()), (std::set<std::string>{"A"}));
}

// A killed run's folder holds its written files and the old ones it had
// replaced; it goes whatever name it was for. A running process's folder,
// and one whose name is not of the form ours take, are not touched.
TYPED_TEST_P(FileBatchContract, TheFolderOfAKilledRunIsClearedWhenTheNextIsMade) {
  const std::string dead = TypeParam::folderOf("list", kNoProcess);
  const std::string live = TypeParam::folderOf("list", TypeParam::thisProcess());
  const std::string other = TypeParam::folderOf("other", kNoProcess);
  const std::string notOurs = TypeParam::folderOf("other", kNoProcess) + "-1";
  this->dir.write(dead + "/A", "half written");
  this->dir.write(dead + "/.replaced/A", "an old A");
  this->dir.write(live + "/A", "this run's");
  this->dir.write(other + "/A", "another list's");
  this->dir.write(notOurs + "/A", "someone's");
  {
    const auto batch = this->batch({});
    ASSERT_TRUE(batch);
    EXPECT_EQ(namesIn(this->dir.path()).size(), 3u) << "the live, the one not ours and this batch's";
    EXPECT_FALSE(fs::exists(this->dir / dead));
    EXPECT_FALSE(fs::exists(this->dir / other));
  }
  EXPECT_EQ(namesIn(this->dir.path()), (std::set<std::string>{live, notOurs}));
}

REGISTER_TYPED_TEST_SUITE_P(FileBatchContract, ACommitReplacesAddsAndDropsAndLeavesNoFolder,
                            AMoveThatFailsPutsBackEveryFileAlreadyMoved,
                            AFolderAtANameRefusesTheBatchBeforeAnythingMoves, ABatchNotCommittedLeavesTheFolderAsItWas,
                            TheFolderOfAKilledRunIsClearedWhenTheNextIsMade);

}  // namespace kinetor::platform::contract
