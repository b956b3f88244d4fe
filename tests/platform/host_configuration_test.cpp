#include "platform/posix/host_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

TEST(UserConfigurationPath, FollowsXdgConfigHomeElseHome) {
  // An XDG value that is null, empty or relative counts as unset and gives way to home. Without a
  // usable home either, there is no path.
  const struct {
    const char* xdgConfigHome;
    const char* home;
    std::optional<std::string> path;
  } rows[] = {
      {"/x/conf", "/home/a", "/x/conf/kinetor/kinetor.cfg"},
      {nullptr, "/home/a", "/home/a/.config/kinetor/kinetor.cfg"},
      {"", "/home/a", "/home/a/.config/kinetor/kinetor.cfg"},
      {"relative/conf", "/home/a", "/home/a/.config/kinetor/kinetor.cfg"},
      {"/x/conf", nullptr, "/x/conf/kinetor/kinetor.cfg"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(userConfigurationPath(row.xdgConfigHome, row.home), row.path)
        << (row.xdgConfigHome ? row.xdgConfigHome : "(unset)") << " " << (row.home ? row.home : "(unset)");
  }
}

// What is there by the name decides whether later places are tried, so a
// regular file that may not be read still counts as there; a folder or a
// FIFO is no configuration file and counts as none.
TEST(OpenHostTextFile, TellsMissingFromRefused) {
  test::TempDir dir;
  dir.write("plain.cfg", "EDIT\n");
  dir.makeDirectory("folder.cfg");
  ASSERT_EQ(::mkfifo((dir / "pipe.cfg").c_str(), 0600), 0);
  const struct {
    const char* name;
    bool exists;
    bool opened;
  } rows[] = {
      {"plain.cfg", true, true},
      {"missing.cfg", false, false},
      {"missing/below.cfg", false, false},
      {"plain.cfg/below.cfg", false, false},
      {"folder.cfg", false, false},
      {"pipe.cfg", false, false},  // refused at once, never waited on
  };
  for (const auto& row : rows) {
    for (const bool forUpdate : {true, false}) {
      const HostTextFile found = openHostTextFile((dir / row.name).string(), forUpdate);
      EXPECT_EQ(found.exists, row.exists) << row.name << (forUpdate ? " for update" : "");
      EXPECT_EQ(found.file != nullptr, row.opened) << row.name << (forUpdate ? " for update" : "");
    }
  }
}

}  // namespace
}  // namespace kinetor::platform
