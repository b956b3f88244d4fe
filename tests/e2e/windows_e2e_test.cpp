// kinetor.exe of the Windows build under Wine on a pseudo-terminal, whose
// console Wine draws through the terminal, beside the Linux build on the same
// examples in the same run: the main screen as its golden dump, the listing
// as the Linux build shows it, the bar, a compile giving the same KX bytes,
// help, quitting and the exit screen. `make windows-check` runs it, with
// KINETOR_WINDOWS_EXE naming kinetor.exe; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/cp437.h"
#include "support/pty_terminal.h"
#include "support/screen_dump.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

// Wine's first start in a prefix can take many seconds on a loaded machine.
constexpr auto kWineStart = 90s;
constexpr auto kWineStep = 20s;
constexpr int kPathRow = 23;
// Written into the KX file by both builds, from the environment.
constexpr const char* kAuthor = "Wine and Linux";

terminal::TextScreen goldenScreen(const std::string& name) {
  std::ifstream file(std::string(KINETOR_SOURCE_DIR) + "/tests/screens/golden/" + name);
  std::stringstream content;
  content << file.rdbuf();
  return parseScreenDump(content.str());
}

bool isGridEntry(int col, int row) { return row >= 8 && row <= 16 && col >= 7 && col <= 73; }

// Wine's console shows the PC's light grey and black as the terminal's own
// foreground and background.
int foregroundOf(PtyTerminal& term, int col, int row) {
  const int colour = term.foreground(col, row);
  return colour == PcColour::Default ? PcColour::LightGrey : colour;
}
int backgroundOf(PtyTerminal& term, int col, int row) {
  const int colour = term.background(col, row);
  return colour == PcColour::Default ? PcColour::Black : colour;
}

struct Cell {
  std::string glyph;
  int foreground;
  int background;
};

// Every cell but those of row `skipRow` as `expected` gives it (nothing for
// a cell it does not judge): the glyph and background, the foreground where
// there is a glyph to see it on.
template <typename Expected>
::testing::AssertionResult showsCells(PtyTerminal& term, int skipRow, Expected expected) {
  std::ostringstream report;
  int differences = 0;
  for (int row = 1; row <= term.rows(); ++row) {
    if (row == skipRow) continue;
    for (int col = 1; col <= terminal::kColumns; ++col) {
      const std::optional<Cell> cell = expected(col, row);
      if (!cell) continue;
      const std::string shown = term.cellText(col, row);
      const int foreground = foregroundOf(term, col, row);
      const int background = backgroundOf(term, col, row);
      const bool same = shown == cell->glyph && background == cell->background &&
                        (cell->glyph == " " || foreground == cell->foreground);
      if (!same && ++differences <= 8) {
        report << "\n(" << col << ", " << row << "): '" << shown << "' " << foreground << " on " << background
               << ", expected '" << cell->glyph << "' " << cell->foreground << " on "
               << cell->background;
      }
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " cells differ" << report.str() << "\n"
                                       << term.screenText();
}

// The golden screen's cells, but for the listing's entries, which depend on
// the folder.
::testing::AssertionResult showsGolden(PtyTerminal& term, const terminal::TextScreen& golden) {
  return showsCells(term, kPathRow, [&](int col, int row) -> std::optional<Cell> {
    if (isGridEntry(col, row)) return std::nullopt;
    const std::uint8_t attribute = golden.attribute(col, row);
    return Cell{std::string(cp437ToUtf8(golden.character(col, row))), attribute & 0x0F, (attribute >> 4) & 0x07};
  });
}

// Every cell as the Linux build shows it, but for row `skipRow`.
::testing::AssertionResult showsAsLinux(PtyTerminal& windows, PtyTerminal& linux, int skipRow = kPathRow) {
  return showsCells(windows, skipRow, [&](int col, int row) -> std::optional<Cell> {
    return Cell{linux.cellText(col, row), foregroundOf(linux, col, row), backgroundOf(linux, col, row)};
  });
}

// Wine's console writes a change in bursts, as its own timing gives: the
// check once it holds, else once the step's time is up.
template <typename Check>
::testing::AssertionResult eventually(PtyTerminal& term, Check check) {
  term.waitUntil([&] { return static_cast<bool>(check()); }, kWineStep);
  return check();
}

class WindowsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("KINETOR_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') GTEST_SKIP() << "KINETOR_WINDOWS_EXE names no Windows build";
    exe_ = exe;
    for (const char* folder : {"windows", "linux"}) {
      fs::copy(fs::path(KINETOR_BUILD_DIR) / "examples", dir_ / folder, fs::copy_options::recursive);
      fs::remove(dir_ / folder / "WALK.KX");
    }
  }

  // The prefix `make windows-check` made for the Windows suites beside the
  // executable; Mono and Gecko are not asked for.
  PtyOptions windowsOptions(int columns = terminal::kColumns, int rows = terminal::kRows) const {
    const fs::path prefix = fs::path(exe_).parent_path() / "wine";
    return {.cwd = (dir_ / "windows").string(),
            .env = {{"WINEPREFIX", prefix.string()},
                    {"WINEDEBUG", "-all"},
                    {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                    {"KINETOR_AUTHOR", kAuthor}},
            .unset = {},
            .columns = columns,
            .rows = rows};
  }

  PtyOptions linuxOptions(int columns = terminal::kColumns, int rows = terminal::kRows) const {
    return {.cwd = (dir_ / "linux").string(),
            .env = {{"KINETOR_AUTHOR", kAuthor}},
            .unset = {},
            .columns = columns,
            .rows = rows};
  }

  // The same key to both; the Linux build's screen settles first.
  static void sendBoth(PtyTerminal& windows, PtyTerminal& linux, Key key) {
    windows.sendKey(key);
    linux.sendKey(key);
    linux.waitForStable();
  }

  TempDir dir_;
  std::string exe_;
};

TEST_F(WindowsEndToEnd, MainScreenBarCompileHelpAndQuitAsOnLinux) {
  PtyTerminal windows({"/usr/lib/wine/wine64", exe_}, windowsOptions());
  PtyTerminal linux({KINETOR_BINARY}, linuxOptions());
  ASSERT_TRUE(linux.waitForText("F1  Istruzioni")) << linux.screenText();
  linux.waitForStable();
  ASSERT_TRUE(windows.waitForText("F1  Istruzioni", kWineStart)) << windows.screenText();
  const terminal::TextScreen italian = goldenScreen("main_screen_italian.txt");
  EXPECT_TRUE(eventually(windows, [&] { return showsGolden(windows, italian); }));
  EXPECT_TRUE(eventually(windows, [&] { return showsAsLinux(windows, linux); }));
  EXPECT_FALSE(windows.cursorVisible());
  // The folder as Wine's drive for the root shows it.
  EXPECT_NE(windows.row(kPathRow).find("Directory Corrente : Z:\\"), std::string::npos) << windows.row(kPathRow);

  // Down to WALK, the sixth entry: the bar moves as on Linux.
  for (int i = 0; i < 5; ++i) sendBoth(windows, linux, Key::Down);
  EXPECT_TRUE(eventually(windows, [&] { return showsAsLinux(windows, linux); })) << "the bar on WALK";
  EXPECT_EQ(windows.text(8, 13, 4), "WALK");
  EXPECT_EQ(windows.background(8, 13), PcColour::Red);

  sendBoth(windows, linux, Key::Enter);
  ASSERT_TRUE(linux.waitUntil([&] { return fs::exists(dir_ / "linux" / "WALK.KX"); }));
  linux.waitForStable();
  EXPECT_TRUE(eventually(windows, [&] { return showsAsLinux(windows, linux); })) << "after the compile";
  ASSERT_TRUE(windows.waitUntil([&] { return fs::exists(dir_ / "windows" / "WALK.KX"); }, kWineStep));
  const std::string compiled = TempDir::read(dir_ / "windows" / "WALK.KX");
  EXPECT_FALSE(compiled.empty());
  EXPECT_TRUE(compiled == TempDir::read(dir_ / "linux" / "WALK.KX")) << "WALK.KX differs from the Linux build's";

  sendBoth(windows, linux, Key::F1);
  ASSERT_TRUE(linux.waitForText("PREMI UN TASTO")) << linux.screenText();
  linux.waitForStable();
  EXPECT_TRUE(eventually(windows, [&] { return showsAsLinux(windows, linux); })) << "the help screen";
  windows.sendKey(Key::Esc);
  ASSERT_TRUE(windows.waitForTextGone("PREMI UN TASTO", kWineStep)) << windows.screenText();

  // In English, whose answer is Y.
  windows.sendKey(Key::F4);
  ASSERT_TRUE(windows.waitForText("F1  Help", kWineStep)) << windows.screenText();
  windows.sendKey(Key::Esc);
  ASSERT_TRUE(windows.waitForText("QUIT ? (Y/N)", kWineStep)) << windows.screenText();
  windows.send("y");
  const auto status = windows.waitForExit(kWineStep);
  ASSERT_TRUE(status) << windows.screenText();
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));

  // The exit screen stays on the console: the title rows, blanks below.
  const terminal::TextScreen english = goldenScreen("main_screen_english.txt");
  EXPECT_TRUE(showsCells(windows, 0, [&](int col, int row) -> std::optional<Cell> {
    if (row > 5) return std::nullopt;
    const std::uint8_t attribute = english.attribute(col, row);
    return Cell{std::string(cp437ToUtf8(english.character(col, row))), attribute & 0x0F, (attribute >> 4) & 0x07};
  }));
  for (int row = 6; row <= terminal::kRows; ++row) EXPECT_EQ(windows.row(row), std::string(80, ' ')) << row;
}

// The Linux build's size rules: on 80x24 the screen less its blank top row,
// on anything smaller the notice alone.
TEST_F(WindowsEndToEnd, SmallWindowsAsOnLinux) {
  {
    PtyTerminal windows({"/usr/lib/wine/wine64", exe_}, windowsOptions(80, 24));
    PtyTerminal linux({KINETOR_BINARY}, linuxOptions(80, 24));
    ASSERT_TRUE(linux.waitForText("F1  Istruzioni")) << linux.screenText();
    linux.waitForStable();
    ASSERT_TRUE(windows.waitForText("F1  Istruzioni", kWineStart)) << windows.screenText();
    EXPECT_TRUE(eventually(windows, [&] { return showsAsLinux(windows, linux, kPathRow - 1); }));
    EXPECT_EQ(windows.text(10, 2, 7), "KINETOR");
  }
  PtyTerminal windows({"/usr/lib/wine/wine64", exe_}, windowsOptions(60, 20));
  ASSERT_TRUE(windows.waitForText("KINETOR needs 80x24; this window is 60x20", kWineStart)) << windows.screenText();
  EXPECT_FALSE(windows.contains("Istruzioni"));
}

}  // namespace
}  // namespace kinetor::test
