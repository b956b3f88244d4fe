// F9 as a user meets it: the real binary on a pseudo-terminal, in a folder
// holding a copy of the WALK example and a broken script; the player it
// starts is read off the same screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/main_screen_reader.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;
using namespace main_screen;

constexpr char kBadScript[] = "Bad one\r\nHUGE\r\n.\r\nE\r\n.\r\n";

// Every cell's glyph and colours, row by row: two screens that give the same
// text are the same to the user.
std::string cellsOf(PtyTerminal& term, int lastRow) {
  std::string cells;
  for (int row = 1; row <= lastRow; ++row) {
    for (int col = 1; col <= term.columns(); ++col) {
      cells += term.cellText(col, row);
      const auto bg = term.backgroundRgb(col, row).value_or(CellRgb{1, 2, 3});
      const auto fg = term.foregroundRgb(col, row).value_or(CellRgb{1, 2, 3});
      cells += {static_cast<char>(bg.red), static_cast<char>(bg.green), static_cast<char>(bg.blue),
                static_cast<char>(fg.red), static_cast<char>(fg.green), static_cast<char>(fg.blue)};
    }
    cells += '\n';
  }
  return cells;
}

// The drawn part of rows 1 to lastRow, cut to the smallest box holding every
// cell with a colour of its own: where the picture is placed differs (the
// player centres it, a printed frame starts at the margin), its cells not.
std::vector<std::string> pictureOf(PtyTerminal& term, int lastRow) {
  int top = lastRow + 1, bottom = 0, left = term.columns() + 1, right = 0;
  for (int row = 1; row <= lastRow; ++row) {
    for (int col = 1; col <= term.columns(); ++col) {
      if (!term.backgroundRgb(col, row) && !term.foregroundRgb(col, row)) continue;
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, col);
      right = std::max(right, col);
    }
  }
  std::vector<std::string> rows;
  for (int row = top; row <= bottom; ++row) {
    std::string cells;
    for (int col = left; col <= right; ++col) {
      cells += term.cellText(col, row);
      const auto bg = term.backgroundRgb(col, row).value_or(CellRgb{1, 2, 3});
      const auto fg = term.foregroundRgb(col, row).value_or(CellRgb{1, 2, 3});
      cells += {static_cast<char>(bg.red), static_cast<char>(bg.green), static_cast<char>(bg.blue),
                static_cast<char>(fg.red), static_cast<char>(fg.green), static_cast<char>(fg.blue)};
    }
    rows.push_back(cells);
  }
  return rows;
}

// The KX file as it stands: a compile puts a new file in its place.
ino_t inodeOf(const fs::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

class PlayFromGrid : public ::testing::Test {
 protected:
  PlayFromGrid() {
    const fs::path examples = fs::path(KINETOR_BUILD_DIR) / "examples";
    for (const char* name : {"WALK.KXS", "WALK1.SCI", "WALK2.SCI"}) fs::copy_file(examples / name, dir / name);
    dir.write("BAD.KXS", kBadScript);
  }

  PtyOptions options() const {
    PtyOptions o;
    o.cwd = dir.path().string();
    o.env = {{"HOME", dir.path().string()}, {"COLORTERM", "truecolor"}};
    o.unset = {"KINETOR_AUTHOR"};
    return o;
  }

  // The grid with WALK (record 2) selected.
  std::unique_ptr<PtyTerminal> startOnWalk() {
    auto started = std::make_unique<PtyTerminal>(std::vector<std::string>{KINETOR_BINARY}, options());
    PtyTerminal& term = *started;
    EXPECT_TRUE(term.waitForText("KINETOR"));
    EXPECT_TRUE(term.waitUntil([&] { return lit(term, 1); }));
    term.sendKey(Key::Down);
    EXPECT_TRUE(term.waitUntil([&] { return lit(term, 2) && !lit(term, 1); }));
    term.waitForStable();
    return started;
  }

  // F9, the player's first frame on view, q, and the grid back.
  std::vector<std::string> playAndQuit(PtyTerminal& term) {
    term.sendKey(Key::F9);
    EXPECT_TRUE(term.waitUntil([&] { return term.altScreen() && term.row(term.rows()).find("frame 1/") != std::string::npos; }))
        << term.screenText();
    std::vector<std::string> picture = pictureOf(term, term.rows() - 1);
    term.send("q");
    EXPECT_TRUE(term.waitUntil([&] { return !term.altScreen() && lit(term, 2); }));
    term.waitForStable();
    return picture;
  }

  TempDir dir;
};

TEST_F(PlayFromGrid, F9CompilesPlaysTheFirstFrameAndQGivesTheSameGridBack) {
  const auto started = startOnWalk();
  PtyTerminal& term = *started;
  const std::string grid = cellsOf(term, term.rows());
  const std::vector<std::string> picture = playAndQuit(term);
  ASSERT_GE(picture.size(), 20u);
  EXPECT_TRUE(fs::exists(dir / "WALK.KX"));
  EXPECT_EQ(cellsOf(term, term.rows()), grid);
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_EQ(term.bellCount(), 0);

  // The frame as play --frame 1 prints it on a terminal of the same size.
  PtyTerminal frame({KINETOR_BINARY, "play", "--frame", "1", "WALK.KX"}, options());
  ASSERT_TRUE(frame.waitForExit());
  EXPECT_EQ(picture, pictureOf(frame, frame.rows() - 1));
}

TEST_F(PlayFromGrid, APlayerEndedByASignalGivesTheGridBack) {
  const auto started = startOnWalk();
  PtyTerminal& term = *started;
  const std::string grid = cellsOf(term, term.rows());
  term.sendKey(Key::F9);
  ASSERT_TRUE(term.waitUntil([&] { return term.altScreen() && term.contains("frame "); }));
  std::ifstream children("/proc/" + std::to_string(term.pid()) + "/task/" + std::to_string(term.pid()) + "/children");
  pid_t player = 0;
  children >> player;
  ASSERT_GT(player, 0);
  ASSERT_EQ(::kill(player, SIGTERM), 0);
  ASSERT_TRUE(term.waitUntil([&] { return !term.altScreen() && lit(term, 2); }));
  term.waitForStable();
  EXPECT_EQ(cellsOf(term, term.rows()), grid);
  EXPECT_TRUE(term.running());
}

TEST_F(PlayFromGrid, F9CompilesOnlyWhenAnInputIsNewer) {
  const auto started = startOnWalk();
  PtyTerminal& term = *started;
  playAndQuit(term);
  const ino_t first = inodeOf(dir / "WALK.KX");
  ASSERT_NE(first, 0u);
  playAndQuit(term);
  EXPECT_EQ(inodeOf(dir / "WALK.KX"), first) << "compiled with nothing changed";

  fs::last_write_time(dir / "WALK2.SCI", fs::last_write_time(dir / "WALK.KX") + std::chrono::seconds(1));
  playAndQuit(term);
  EXPECT_NE(inodeOf(dir / "WALK.KX"), first) << "a screen file saved since was not compiled";
}

TEST_F(PlayFromGrid, ABrokenScriptIsReportedWithTheToneAndNotPlayed) {
  const auto started = startOnWalk();
  PtyTerminal& term = *started;
  term.sendKey(Key::Up);
  ASSERT_TRUE(term.waitUntil([&] { return lit(term, 1); }));
  term.sendKey(Key::F9);
  ASSERT_TRUE(waitForStatus(term, "FORMATO ILLEGALE"));
  EXPECT_TRUE(term.waitUntil([&] { return term.bellCount() == 1; }));
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(lit(term, 1));
  EXPECT_FALSE(fs::exists(dir / "BAD.KX"));
}

TEST_F(PlayFromGrid, APlayerThatFailsLeavesItsMessageBelowTheScreenUntilAKey) {
  // A KX file newer than its inputs is played as it is, here one the player refuses.
  const fs::path kx = dir.write("WALK.KX", "not a KX file");
  fs::last_write_time(kx, fs::last_write_time(dir / "WALK.KXS") + std::chrono::seconds(5));
  const auto started = startOnWalk();
  PtyTerminal& term = *started;
  const std::string grid = cellsOf(term, term.rows());
  term.sendKey(Key::F9);
  ASSERT_TRUE(term.waitForText("WALK.KX: "));
  term.waitForStable();
  // On the line below the screen, which moved up a row for it.
  EXPECT_EQ(term.row(term.rows()).find("kinetor: WALK.KX: "), 0u) << term.screenText();
  EXPECT_EQ(term.text(10, 2, 7), "KINETOR") << term.screenText();
  EXPECT_EQ(term.text(6, 22, 20), "Directory Corrente :") << term.screenText();
  term.send("x");
  ASSERT_TRUE(term.waitUntil([&] { return !term.contains("WALK.KX: "); }));
  term.waitForStable();
  EXPECT_EQ(cellsOf(term, term.rows()), grid);
  EXPECT_EQ(TempDir::read(kx), "not a KX file");
}

}  // namespace
}  // namespace kinetor::test
