// Whether a script's KX file must be made again, decided on the host's files
// with their real times, as make would decide it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "compiler/compiler.h"
#include "compiler_fixtures.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace kinetor::compiler {
namespace {

using test::ScopedWorkingDirectory;
using test::TempDir;
using testing::newState;

constexpr char kScript[] = "> two screens\nWalk\nMEDIUM\nwalk1\nWALK2\n.\n1 2 E\n.\n";
// A script with no end line to its image list: it cannot be read that far.
constexpr char kBrokenScript[] = "Walk\nMEDIUM\nWALK1\n";

// A file's last write, in seconds after a moment of the past (an even
// number of seconds after the minute, as DOS counts them).
void setWritten(const std::filesystem::path& file, long seconds) {
  static const auto base = std::chrono::floor<std::chrono::minutes>(std::filesystem::file_time_type::clock::now() -
                                                                     std::chrono::hours(24 * 30));
  std::filesystem::last_write_time(file, base + std::chrono::seconds(seconds));
}

struct DueCase {
  const char* what;
  std::function<void(const TempDir&)> change;  // after every file is written at 1000 s
  bool due;
};

TEST(CompileIsDue, FollowsTheTimesOfTheScriptAndEveryScreenItNames) {
  const DueCase cases[] = {
      {"all written at once", [](const TempDir&) {}, false},
      {"the KX file newer", [](const TempDir& d) { setWritten(d / "walk.kx", 2000); }, false},
      {"no KX file", [](const TempDir& d) { std::filesystem::remove(d / "walk.kx"); }, true},
      {"the script newer", [](const TempDir& d) { setWritten(d / "walk.kxs", 1001); }, true},
      // Within the two seconds that a DOS time cannot tell apart.
      {"the second screen a second newer", [](const TempDir& d) { setWritten(d / "WALK2.SCI", 1001); }, true},
      {"a screen file older", [](const TempDir& d) { setWritten(d / "walk1.sci", 10); }, false},
      {"a screen file missing", [](const TempDir& d) { std::filesystem::remove(d / "WALK2.SCI"); }, true},
      {"a screen file not named by the script newer", [](const TempDir& d) { setWritten(d / "OTHER.SCI", 5000); },
       false},
      {"a script that cannot be read to its screens",
       [](const TempDir& d) {
         d.write("walk.kxs", kBrokenScript);
         setWritten(d / "walk.kxs", 1000);
       },
       true},
      {"the KX file a directory",
       [](const TempDir& d) {
         std::filesystem::remove(d / "walk.kx");
         std::filesystem::create_directory(d / "walk.kx");
       },
       true},
  };
  for (const DueCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* name : {"walk.kxs", "walk1.sci", "WALK2.SCI", "OTHER.SCI", "walk.kx"}) {
      dir.write(name, std::string(name) == "walk.kxs" ? kScript : "bytes");
      setWritten(dir / name, 1000);
    }
    c.change(dir);
    const ScopedWorkingDirectory here(dir.path());
    const auto dos = platform::makeHostDos();
    const auto state = newState();
    EXPECT_EQ(compileIsDue(*state, *dos, "WALK.KXS"), c.due);
  }
}

TEST(ReadScriptInputs, NamesTheKxFileAndTheScreenFilesWithoutWritingAnything) {
  TempDir dir;
  dir.write("walk.kxs", kScript);
  const ScopedWorkingDirectory here(dir.path());
  const auto dos = platform::makeHostDos();
  const auto state = newState();
  ASSERT_EQ(readScriptInputs(*state, *dos, "WALK.KXS"), NoMessage);
  EXPECT_STREQ(state->outputName, "WALK.KX");
  ASSERT_EQ(state->screenCount, 2);
  EXPECT_STREQ(state->imageNames[0], "walk1.SCI");
  EXPECT_STREQ(state->imageNames[1], "WALK2.SCI");
  EXPECT_FALSE(std::filesystem::exists(dir / "walk.kx"));
}

}  // namespace
}  // namespace kinetor::compiler
