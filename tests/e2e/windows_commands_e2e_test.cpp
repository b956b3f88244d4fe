// kinetor.exe's commands under Wine, run as a Windows user runs them, beside
// the Linux build on copies of the same files: the names of what they write,
// as the Linux side lists the folder, and the bytes. `make windows-check`
// runs it, with KINETOR_WINDOWS_EXE naming kinetor.exe; elsewhere it is
// skipped.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAuthor = "Wine and Linux";

std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("KINETOR_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') GTEST_SKIP() << "KINETOR_WINDOWS_EXE names no Windows build";
    exe_ = exe;
  }

  // The same files in folder/windows and folder/linux.
  void addFile(const std::string& name, const std::string& content) const {
    for (const char* side : {"windows", "linux"}) dir_.write(std::string(side) + "/" + name, content);
  }
  void addExample(const std::string& example, const std::string& name) const {
    addFile(name, TempDir::read(fs::path(KINETOR_BUILD_DIR) / "examples" / example));
  }
  fs::path side(const char* which) const { return dir_ / which; }

  // kinetor.exe in the prefix the Windows suites made, beside the executable.
  ProgramRun runWindows(std::vector<std::string> args) const {
    const fs::path prefix = fs::path(exe_).parent_path() / "wine";
    args.insert(args.begin(), {"/usr/lib/wine/wine64", exe_});
    return runProgram(args, side("windows"), [prefix] {
      return ::setenv("WINEPREFIX", prefix.c_str(), 1) == 0 && ::setenv("WINEDEBUG", "-all", 1) == 0 &&
             ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1) == 0 && ::setenv("KINETOR_AUTHOR", kAuthor, 1) == 0;
    });
  }
  ProgramRun runLinux(std::vector<std::string> args) const {
    args.insert(args.begin(), KINETOR_BINARY);
    return runProgram(args, side("linux"), [] { return ::setenv("KINETOR_AUTHOR", kAuthor, 1) == 0; });
  }

  TempDir dir_;
  std::string exe_;
};

// Each KX file takes its script's own name, and an old one under that name
// is the one replaced: no alias of the script's name appears beside it.
TEST_F(WindowsCommands, CompileNamesEachKxFileAfterItsScript) {
  const std::vector<std::string> scripts = {"walking_man.kxs", "Tiles.KXS", "a b.kxs"};
  for (const std::string& script : scripts) addExample(script == "Tiles.KXS" ? "TILES.KXS" : "WALK.KXS", script);
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI", "TILES.SCI"}) addExample(screen, screen);
  addFile("walking_man.kx", "stale");
  std::vector<std::string> args = {"compile", "--deps", "rules.d"};
  args.insert(args.end(), scripts.begin(), scripts.end());
  const ProgramRun windows = runWindows(args);
  ASSERT_EQ(windows.status, 0) << windows.err;
  const ProgramRun linux = runLinux(args);
  ASSERT_EQ(linux.status, 0) << linux.err;

  const std::vector<std::string> expected = {"TILES.SCI", "Tiles.KX", "Tiles.KXS", "WALK1.SCI", "WALK2.SCI",
                                             "a b.kx",    "a b.kxs",  "rules.d",   "walking_man.kx",
                                             "walking_man.kxs"};
  EXPECT_EQ(listing(side("windows")), expected);
  EXPECT_EQ(listing(side("linux")), expected);
  for (const char* made : {"walking_man.kx", "Tiles.KX", "a b.kx"}) {
    EXPECT_TRUE(TempDir::read(side("windows") / made) == TempDir::read(side("linux") / made)) << made;
  }
  EXPECT_EQ(TempDir::read(side("windows") / "rules.d"), TempDir::read(side("linux") / "rules.d"));
}

}  // namespace
}  // namespace kinetor::test
