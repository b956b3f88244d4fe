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
#include "support/gif_bytes.h"
#include "support/program_run.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAuthor = "Wine and Linux";
constexpr auto kWineStart = 90s;

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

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
  PtyOptions windowsTerminal() const {
    const fs::path prefix = fs::path(exe_).parent_path() / "wine";
    return {.cwd = side("windows").string(),
            .env = {{"WINEPREFIX", prefix.string()},
                    {"WINEDEBUG", "-all"},
                    {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                    {"KINETOR_AUTHOR", kAuthor}},
            .unset = {},
            .columns = 100,
            .rows = 25};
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

// An animated GIF imported on both: its frames composed by the same code
// from what each platform's decoder gives, so the same script and screens.
TEST_F(WindowsCommands, ImportOfAnAnimatedGifWritesTheSameFiles) {
  const std::vector<std::uint8_t> table{0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255};
  const std::vector<std::uint8_t> full(80 * 50, 1), spot(10 * 10, 2), checks = [] {
    std::vector<std::uint8_t> c(80 * 25);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = (i + i / 80) % 2 ? 3 : 0;
    return c;
  }();
  const std::vector<GifBlockSpec> blocks = {
      {0, 0, 80, 50, full, {}, -1, 1, 0},
      {10, 10, 10, 10, spot, {}, -1, 2, 15},
      {0, 0, 80, 25, checks, {}, 0, 3, 20, true},
      {70, 40, 10, 10, spot, {90, 30, 200, 0, 0, 0}, -1, 1, 30},
  };
  const std::vector<std::uint8_t> gif = gifBytes(80, 50, table, 0, blocks);
  addFile("anim.gif", std::string(gif.begin(), gif.end()));
  const std::vector<std::string> args = {"import", "-o", "Anim.kxs", "anim.gif"};
  const ProgramRun windows = runWindows(args);
  ASSERT_EQ(windows.status, 0) << windows.err;
  const ProgramRun linux = runLinux(args);
  ASSERT_EQ(linux.status, 0) << linux.err;
  EXPECT_EQ(withoutCarriageReturns(windows.out), linux.out);
  const std::vector<std::string> expected = {"ANIM01.SCI", "Anim.kxs", "anim.gif"};
  EXPECT_EQ(listing(side("windows")), expected);
  EXPECT_EQ(listing(side("linux")), expected);
  for (const char* made : {"ANIM01.SCI", "Anim.kxs"}) {
    EXPECT_TRUE(TempDir::read(side("windows") / made) == TempDir::read(side("linux") / made)) << made;
  }
}

// Names with letters beyond ASCII, as typed: the files made are named so on
// disk, and the commands name them so.
TEST_F(WindowsCommands, NamesBeyondAsciiThroughEveryCommand) {
  const std::vector<std::string> scripts = {"perch\xC3\xA9 \xC3\xA8.kxs", "Stra\xC3\x9F" "e.kxs",
                                            "\xC3\xBC" "ber.kxs", "\xE6\x9D\xB1\xE4\xBA\xAC.kxs"};  // perché è, Straße, über, 東京
  for (const std::string& script : scripts) addExample("WALK.KXS", script);
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI"}) addExample(screen, screen);
  std::vector<std::string> compile = {"compile"};
  compile.insert(compile.end(), scripts.begin(), scripts.end());
  const ProgramRun windowsCompile = runWindows(compile);
  ASSERT_EQ(windowsCompile.status, 0) << windowsCompile.err;
  ASSERT_EQ(runLinux(compile).status, 0);
  for (const std::string& script : scripts) {
    const std::string made = script.substr(0, script.size() - 1);
    EXPECT_TRUE(fs::exists(side("windows") / pathFromUtf8(made))) << made;
    EXPECT_TRUE(TempDir::read(side("windows") / pathFromUtf8(made)) == TempDir::read(side("linux") / pathFromUtf8(made)));
  }

  const std::string zoe = "Zo\xC3\xAB.kx";        // Zoë
  const std::string citta = "citt\xC3\xA0.kx";    // città
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC.kx";
  for (const std::string& name : {zoe, citta}) addFile(name, TempDir::read(side("linux") / pathFromUtf8(tokyo)));
  const std::vector<std::vector<std::string>> exports = {
      {"export", zoe, "png"},
      {"export", "--script", "--palette", zoe, "script"},
      {"export", "--gif", tokyo, "gif"},
      {"export", "--frames", citta, "frames"},
  };
  for (const auto& args : exports) {
    SCOPED_TRACE(args[1]);
    const ProgramRun windows = runWindows(args);
    const ProgramRun linux = runLinux(args);
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_EQ(withoutCarriageReturns(windows.out), linux.out);
    const std::vector<std::string> made = listing(side("windows") / args.back());
    EXPECT_EQ(made, listing(side("linux") / args.back()));
  }
  EXPECT_EQ(listing(side("windows") / "png"), (std::vector<std::string>{"Zo\xC3\xAB-01.png", "Zo\xC3\xAB-02.png"}));
  EXPECT_EQ(listing(side("windows") / "gif"), std::vector<std::string>{"\xE6\x9D\xB1\xE4\xBA\xAC.gif"});
  EXPECT_TRUE(fs::exists(side("windows") / "frames" / pathFromUtf8("citt\xC3\xA0-0001.png")));

  const ProgramRun info = runWindows({"info", tokyo});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(withoutCarriageReturns(info.out), runLinux({"info", tokyo}).out);
}

// The script export writes is a file people edit: in CRLF on Windows, LF on
// Linux, and either compiles to the KX file it came from. Only the script
// differs between the builds.
TEST_F(WindowsCommands, AnExportedScriptEndsItsLinesAsWindowsEditorsDo) {
  addExample("WALK.KXS", "WALK.KXS");
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI"}) addExample(screen, screen);
  ASSERT_EQ(runLinux({"compile", "WALK.KXS"}).status, 0);
  fs::copy_file(side("linux") / "WALK.KX", side("windows") / "WALK.KX");
  const std::vector<std::string> args = {"export", "--script", "--palette", "WALK.KX", "out"};
  const ProgramRun windows = runWindows(args);
  ASSERT_EQ(windows.status, 0) << windows.err;
  ASSERT_EQ(runLinux(args).status, 0);
  const std::vector<std::string> made = listing(side("windows") / "out");
  ASSERT_EQ(made, listing(side("linux") / "out"));
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    const std::string fromWindows = TempDir::read(side("windows") / "out" / name);
    const std::string fromLinux = TempDir::read(side("linux") / "out" / name);
    if (name.ends_with(".KXS")) {
      EXPECT_EQ(fromWindows.find('\n'), fromWindows.find("\r\n") + 1);
      EXPECT_EQ(std::count(fromWindows.begin(), fromWindows.end(), '\n'),
                std::count(fromWindows.begin(), fromWindows.end(), '\r'));
      EXPECT_EQ(withoutCarriageReturns(fromWindows), fromLinux);
      EXPECT_EQ(fromLinux.find('\r'), std::string::npos);
    } else if (!name.ends_with(".png")) {  // the Linux build's PNGs carry an sRGB chunk more
      EXPECT_TRUE(fromWindows == fromLinux);
    }
  }
  // Each build compiles the other's script to the same KX file.
  for (const char* side : {"windows", "linux"}) fs::create_directory(dir_ / (std::string(side) + "-kx"));
  for (const std::string& name : made) {
    fs::copy_file(side("windows") / "out" / name, dir_ / "linux-kx" / name);
    fs::copy_file(side("linux") / "out" / name, dir_ / "windows-kx" / name);
  }
  const std::string script = *std::find_if(made.begin(), made.end(), [](const std::string& n) { return n.ends_with(".KXS"); });
  const fs::path prefix = fs::path(exe_).parent_path() / "wine";
  const auto environment = [prefix] {
    return ::setenv("WINEPREFIX", prefix.c_str(), 1) == 0 && ::setenv("WINEDEBUG", "-all", 1) == 0 &&
           ::setenv("KINETOR_AUTHOR", kAuthor, 1) == 0;
  };
  EXPECT_EQ(runProgram({KINETOR_BINARY, "compile", script}, dir_ / "linux-kx", environment).status, 0);
  EXPECT_EQ(runProgram({"/usr/lib/wine/wine64", exe_, "compile", script}, dir_ / "windows-kx", environment).status, 0);
  const std::string kx = script.substr(0, script.size() - 1);
  EXPECT_TRUE(TempDir::read(dir_ / "linux-kx" / kx) == TempDir::read(side("linux") / "WALK.KX"));
  EXPECT_TRUE(TempDir::read(dir_ / "windows-kx" / kx) == TempDir::read(side("linux") / "WALK.KX"));
}

// The grid shows the file system's own short name of a long one, and Enter
// on it writes the KX file under the script's long name.
TEST_F(WindowsCommands, TheGridShowsTheShortNameAndCompilesUnderTheLongOne) {
  addExample("WALK.KXS", "perch\xC3\xA9.kxs");
  for (const char* screen : {"WALK1.SCI", "WALK2.SCI"}) addExample(screen, screen);
  PtyOptions options = windowsTerminal();
  options.columns = 80;
  PtyTerminal grid({"/usr/lib/wine/wine64", exe_}, options);
  ASSERT_TRUE(grid.waitForText("F1  Istruzioni", kWineStart)) << grid.screenText();
  // The script comes first, under the bar.
  ASSERT_TRUE(grid.waitForText("PERC~", kWineStart)) << grid.screenText();
  grid.waitForStable();
  grid.sendKey(Key::Enter);
  EXPECT_TRUE(grid.waitUntil([&] { return fs::exists(side("windows") / pathFromUtf8("perch\xC3\xA9.kx")); }, 20s))
      << grid.screenText();
  EXPECT_EQ(listing(side("windows")),
            (std::vector<std::string>{"WALK1.SCI", "WALK2.SCI", "perch\xC3\xA9.kx", "perch\xC3\xA9.kxs"}));
}

// On the console the letters show as themselves, and the console keeps its
// code page once the command ends.
TEST_F(WindowsCommands, TheConsoleShowsTheLettersAndKeepsItsCodePage) {
  std::string script = TempDir::read(fs::path(KINETOR_BUILD_DIR) / "examples" / "WALK.KXS");
  script.replace(script.find("WALK1"), 5, "NOPE1");
  addFile("perch\xC3\xA9 \xC3\xA8.kxs", script);
  PtyTerminal console({"/usr/lib/wine/wine64", exe_, "compile", "perch\xC3\xA9 \xC3\xA8.kxs"}, windowsTerminal());
  EXPECT_TRUE(console.waitForText("perch\xC3\xA9 \xC3\xA8.kxs:4:1: error:", kWineStart)) << console.screenText();
  ASSERT_TRUE(console.waitForExit(kWineStart));

  fs::copy_file(exe_, side("windows") / "kinetor.exe");
  PtyTerminal shell({"/usr/lib/wine/wine64", "cmd", "/c", "chcp & kinetor.exe compile NOPE.KXS & chcp"},
                    windowsTerminal());
  ASSERT_TRUE(shell.waitForExit(kWineStart)) << shell.screenText();
  const std::string screen = shell.screenText();
  const std::size_t first = screen.find("Active code page: ");
  ASSERT_NE(first, std::string::npos) << screen;
  const std::string page = screen.substr(first, screen.find('\n', first) - first);
  EXPECT_NE(screen.find(page, first + page.size()), std::string::npos) << screen;
  EXPECT_NE(screen.find("NOPE.KXS"), std::string::npos) << screen;
}

}  // namespace
}  // namespace kinetor::test
