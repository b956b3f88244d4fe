// What a Linux user expects of a full-screen program's terminal: the common
// 80x24 size, a terminal that cannot move its cursor refused plainly, and the
// terminal's own line-drawing set where the locale has no Unicode.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "screens/layout.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

constexpr char kBadScript[] = "Bad one\nHUGE\n.\nE\n.\n";

class TerminalConventions : public ::testing::Test {
 protected:
  PtyTerminal start(PtyOptions options = {}) {
    options.cwd = dir.path().string();
    options.env.emplace("HOME", dir.path().string());
    options.unset = {"KINETOR_AUTHOR"};
    return PtyTerminal({KINETOR_BINARY}, options);
  }

  TempDir dir;
};

// On 24 rows every screen of the program goes without the main screen's top
// row, its blue margin: the status box is on row 19, the banner on row 2; the
// shell's screen, which writes on the top row, goes without its blank bottom
// one instead.
TEST_F(TerminalConventions, EveryScreenRunsOnTwentyFourRows) {
  dir.write("BAD.KXS", kBadScript);
  const fs::path shell = dir.write("bin/sh", "#!/bin/sh\nread line\n");
  fs::permissions(shell, fs::perms::owner_all);
  PtyOptions options;
  options.rows = 24;
  options.env = {{"SHELL", shell.string()}};
  auto term = start(options);
  const int statusRow = screens::kStatusRow - 1;
  const auto status = [&] { return term.text(screens::kStatusFirstColumn, statusRow, screens::kStatusWidth); };
  const auto showsStatus = [&](const std::string& text) {
    return term.waitUntil([&] { return status().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(showsStatus("F1  Istruzioni")) << term.screenText();
  EXPECT_EQ(term.text(screens::kProgramNameColumn, screens::kProgramNameRow - 1, 7), "KINETOR");
  EXPECT_EQ(term.cellText(5, 24), "▀") << "the bottom box's shadow is the last row";
  EXPECT_FALSE(term.contains("KINETOR needs"));

  struct Step {
    const char* name;
    std::function<void()> open;
    const char* shown;
    std::function<void()> close;
  };
  const Step steps[] = {
      {"help", [&] { term.sendKey(Key::F1); }, "PREMI UN TASTO", [&] { term.send(" "); }},
      {"quit question", [&] { term.sendKey(Key::Esc); }, "USCIRE ? (S/N)", [&] { term.send("n"); }},
      {"report", [&] { term.sendKey(Key::Enter); }, "FORMATO", [&] { term.sendKey(Key::Right); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.open();
    ASSERT_TRUE(showsStatus(step.shown)) << term.screenText();
    EXPECT_EQ(term.text(screens::kProgramNameColumn, screens::kProgramNameRow - 1, 7), "KINETOR");
    step.close();
    ASSERT_TRUE(showsStatus("F1  Istruzioni")) << term.screenText();
  }

  term.sendKey(Key::F10);
  ASSERT_TRUE(term.waitForText("EXIT per tornare in KINETOR"));
  ASSERT_TRUE(term.waitForStable());
  EXPECT_EQ(term.text(1, 1, 27), "EXIT per tornare in KINETOR");
  EXPECT_EQ(term.cursorRow(), 2);
  term.send("\r");
  ASSERT_TRUE(showsStatus("F1  Istruzioni")) << term.screenText();

  term.sendKey(Key::Esc);
  ASSERT_TRUE(showsStatus("USCIRE ? (S/N)"));
  term.send("s");
  const auto exit = term.waitForExit();
  ASSERT_TRUE(exit);
  EXPECT_EQ(term.text(screens::kProgramNameColumn, screens::kProgramNameRow - 1, 7), "KINETOR");
  EXPECT_EQ(term.cursorRow(), 23);
  EXPECT_EQ(term.cursorColumn(), 1);
}

TEST_F(TerminalConventions, TerminalThatCannotMoveItsCursorIsRefused) {
  PtyOptions options;
  options.env = {{"TERM", "dumb"}};
  auto term = start(options);
  const auto exit = term.waitForExit();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (ExitStatus{.exited = true, .code = 1}));
  EXPECT_TRUE(term.contains("KINETOR needs a terminal that can move its cursor; TERM=dumb cannot"))
      << term.screenText();
  EXPECT_FALSE(term.contains("Istruzioni"));
}

// In the C locale the grid's frame is drawn with the terminal's own lines.
TEST_F(TerminalConventions, PlainAsciiLocaleDrawsFramesFromTheLineDrawingSet) {
  PtyOptions options;
  options.env = {{"LANG", "C"}};
  auto term = start(options);
  ASSERT_TRUE(term.waitForText("Istruzioni"));
  ASSERT_TRUE(term.waitForStable());
  EXPECT_EQ(term.cellText(screens::kGridBox.left, screens::kGridBox.top), "┌");
  EXPECT_EQ(term.cellText(screens::kGridBox.left + 1, screens::kGridBox.top), "─");
  EXPECT_EQ(term.cellText(screens::kGridBox.left, screens::kGridBox.top + 1), "│");
  EXPECT_EQ(term.cellText(screens::kGridBox.right, screens::kGridBox.bottom), "┘");
  EXPECT_EQ(term.cellText(screens::kProgramNameColumn, screens::kProgramNameRow), "K") << "text is not in that set";
}

}  // namespace
}  // namespace kinetor::test
