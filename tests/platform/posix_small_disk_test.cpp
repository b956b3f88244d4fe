// The POSIX services on a real, tiny file system: a full disk and a
// write-protected one. Needs the right to mount a tmpfs; skipped otherwise.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_dos.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedWorkingDirectory;
using test::SmallDisk;
using test::TempDir;


// Directory order is unspecified, so the result can be compared as a whole only where one name is
// expected.
std::vector<std::string> hostNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

class PosixSmallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before cwd_ is set, and TearDown's reset of an empty optional
    // does nothing.
    if (!disk_.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
    cwd_.emplace(dir_ / "disk");
  }
  // Leaves the disk before the members are destroyed: a working directory inside a mount keeps it
  // busy.
  void TearDown() override { cwd_.reset(); }

  // Declaration order matters: disk_ mounts below dir_, and handler_, whose callback fills
  // statuses_, is destroyed before both statuses_ and dos_.
  TempDir dir_;
  SmallDisk disk_{dir_ / "disk", "64k"};
  std::optional<ScopedWorkingDirectory> cwd_;
  PosixDos dos_;
  std::vector<std::uint16_t> statuses_;
  dos::CriticalErrorGuard handler_ =
      dos_.installCriticalErrorHandler([this](std::uint8_t, std::uint16_t status) { statuses_.push_back(status); });
};

TEST_F(PosixSmallDiskTest, FullDiskIsAShortWriteAndTheOldFileSurvives) {
  const std::string old(40000, 'o');
  dir_.write("disk/walk.kx", old);
  {
    auto file = dos_.createReplacement("WALK.KX");
    ASSERT_TRUE(file);
    const std::string screen(64000, 's');
    // The old 40000 bytes stay on the disk meanwhile, and 40000 + 64000 cannot fit in 64k. The
    // screen is written as one block of 64000 bytes, so falling short counts as 0 blocks.
    EXPECT_EQ(file->writeBlock(screen.data(), screen.size(), 1), 0u);
  }
  EXPECT_TRUE(statuses_.empty()) << "a full disk is no critical error";
  EXPECT_EQ(TempDir::read(dir_ / "disk/walk.kx"), old);
  EXPECT_EQ(hostNames(dir_ / "disk"), std::vector<std::string>{"walk.kx"}) << "no temporary left";
}

TEST_F(PosixSmallDiskTest, WriteProtectedDiskRefusesWritesAsADiskFailure) {
  dir_.write("disk/walk.kx", "old");
  dir_.write("disk/walk.kxs", "script\n");
  ASSERT_TRUE(disk_.writeProtect());
  dos::FoundEntry entry;
  ASSERT_EQ(dos_.findFirstEntry("WALK.KXS", 0, entry), 0);
  EXPECT_EQ(entry.attribute, dos::kAttrArchive | dos::kAttrReadOnly);
  EXPECT_FALSE(dos_.openFile("WALK.KXS", dos::OpenMode::ReadWriteText)) << "like a read-only file";
  EXPECT_TRUE(statuses_.empty());
  EXPECT_FALSE(dos_.createReplacement("WALK.KX"));
  EXPECT_FALSE(dos_.openFile("NEW.KX", dos::OpenMode::CreateBinary));
  // One status each from createReplacement and the CreateBinary open; the refused ReadWriteText
  // open before them had added none.
  ASSERT_EQ(statuses_.size(), 2u);
  for (const auto status : statuses_) EXPECT_EQ(status & 0x8000, 0);
  EXPECT_EQ(TempDir::read(dir_ / "disk/walk.kx"), "old");
}

}  // namespace
}  // namespace kinetor::platform
