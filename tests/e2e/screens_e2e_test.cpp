// The fixed screens of the real program as a user sees them in a terminal:
// the main screen against its golden dump (glyphs and colours), the help
// screen coming and going, the quit question and the exit screen.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cp437.h"
#include "terminal/text_screen.h"
#include "support/pty_terminal.h"
#include "support/screen_dump.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

using terminal::TextScreen;

// Reads the whole dump in one go and leaves the format to parseScreenDump. The path starts from
// KINETOR_SOURCE_DIR, so it does not depend on the directory the tests run in.
terminal::TextScreen goldenScreen(const std::string& name) {
  std::ifstream file(std::string(KINETOR_SOURCE_DIR) + "/tests/screens/golden/" + name);
  std::stringstream content;
  content << file.rdbuf();
  return parseScreenDump(content.str());
}

// The cells that depend on the directory listed: the grid's entries and the path.
bool isLivePart(int col, int row) {
  // Columns and rows count from 1 and both ends are included: 67 columns by 9 rows of entries,
  // then 50 columns of path. A cell just outside, such as (6, 8), is still compared.
  const bool gridEntry = row >= 8 && row <= 16 && col >= 7 && col <= 73;
  const bool path = row == 23 && col >= 27 && col <= 76;
  return gridEntry || path;
}

// Every cell but the live parts shows the screen's glyph in its colours.
::testing::AssertionResult showsScreen(PtyTerminal& term, const TextScreen& expected) {
  int differences = 0;
  std::ostringstream report;
  for (int row = 1; row <= terminal::kRows; ++row) {
    for (int col = 1; col <= terminal::kColumns; ++col) {
      if (isLivePart(col, row)) continue;
      const std::string glyph(cp437ToUtf8(expected.character(col, row)));
      // The low four bits are the foreground, the next three the background: 0x1E gives 14 on 1.
      // The mask 0x07 drops the top bit, so 0x9E gives the same pair.
      const int foreground = expected.attribute(col, row) & 0x0F;
      const int background = (expected.attribute(col, row) >> 4) & 0x07;
      const std::string shown = term.cellText(col, row);
      const int shownForeground = term.foreground(col, row);
      const int shownBackground = term.background(col, row);
      // A blank's foreground cannot be seen.
      const bool foregroundMatters = glyph != " ";
      if (shown != glyph || shownBackground != background ||
          (foregroundMatters && shownForeground != foreground)) {
        // Each difference is counted but only the first ten are described: with 25 wrong cells the
        // message says 25 and lists ten.
        if (++differences <= 10) {
          report << "\n(" << col << ", " << row << "): '" << shown << "' " << shownForeground << " on "
                 << shownBackground << ", expected '" << glyph << "' " << foreground << " on " << background;
        }
      }
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " cells differ:" << report.str() << "\n"
                                       << term.screenText();
}

// Every cell's colours, for comparing two moments of the same run.
std::vector<std::pair<int, int>> colours(PtyTerminal& term) {
  std::vector<std::pair<int, int>> result;
  // Row by row over the terminal's own size, so two results compare cell for cell as long as the
  // size stays the same between them.
  for (int row = 1; row <= term.rows(); ++row) {
    for (int col = 1; col <= term.columns(); ++col) {
      result.emplace_back(term.foreground(col, row), term.background(col, row));
    }
  }
  return result;
}

// Each test runs once per colour setting, the parameter, with a new fixture and so a new directory
// for the program to start in.
class ScreensOnTerminal : public ::testing::TestWithParam<const char*> {
 protected:
  PtyOptions options() const {
    PtyOptions result;
    result.cwd = dir.path().string();
    // The parameter is a C string; without the std::string the comparison would be between
    // pointers.
    if (std::string(GetParam()) == "truecolor") result.env = {{"COLORTERM", "truecolor"}};
    return result;
  }

  // The terminals are locals of the test bodies, so they are destroyed before this directory is.
  TempDir dir;
};

TEST_P(ScreensOnTerminal, MainScreenLooksAsDrawn) {
  PtyTerminal term({KINETOR_BINARY}, options());
  ASSERT_TRUE(term.waitForText("F1  Istruzioni")) << term.screenText();
  // The hint's text can arrive before the rest of the screen, so the comparison waits until the
  // output settles.
  term.waitForStable();
  EXPECT_TRUE(showsScreen(term, goldenScreen("main_screen_italian.txt")));
  EXPECT_FALSE(term.cursorVisible());

  // The same process goes on, so a leftover of the Italian screen outside the live parts would
  // show as a difference from the English dump.
  term.sendKey(Key::F4);
  ASSERT_TRUE(term.waitForText("F1  Help")) << term.screenText();
  term.waitForStable();
  EXPECT_TRUE(showsScreen(term, goldenScreen("main_screen_english.txt")));
}

TEST_P(ScreensOnTerminal, HelpComesAndGoesAndItsEscIsNotAQuit) {
  PtyTerminal term({KINETOR_BINARY}, options());
  ASSERT_TRUE(term.waitForText("F1  Istruzioni")) << term.screenText();
  term.waitForStable();
  // Text and colours are both kept, since a screen restored with the right glyphs could still have
  // wrong colours.
  const std::string before = term.screenText();
  const auto coloursBefore = colours(term);

  term.sendKey(Key::F1);
  ASSERT_TRUE(term.waitForText("PREMI UN TASTO")) << term.screenText();
  term.waitForStable();
  EXPECT_EQ(term.text(10, 20, 10), "ESC Uscita");
  EXPECT_EQ(term.foreground(10, 8), PcColour::Yellow);
  EXPECT_EQ(term.background(10, 8), PcColour::Blue);
  EXPECT_EQ(term.foreground(14, 8), PcColour::LightGrey);

  term.sendKey(Key::Esc);
  ASSERT_TRUE(term.waitForTextGone("PREMI UN TASTO")) << term.screenText();
  term.waitForStable();
  EXPECT_EQ(term.screenText(), before);
  // EXPECT_TRUE on the comparison keeps a failure from printing both lists of pairs.
  EXPECT_TRUE(colours(term) == coloursBefore);
  // The wait above gives a quit question time to appear, had the same Esc also reached the main
  // screen.
  EXPECT_FALSE(term.contains("USCIRE"));
  EXPECT_TRUE(term.running());
}

TEST_P(ScreensOnTerminal, QuitAnswersFollowTheLanguageAndLeaveTheExitScreen) {
  PtyTerminal term({KINETOR_BINARY}, options());
  ASSERT_TRUE(term.waitForText("F1  Istruzioni")) << term.screenText();

  // Italian: "y" is not an answer, the hint comes back.
  term.sendKey(Key::Esc);
  ASSERT_TRUE(term.waitForText("USCIRE ? (S/N)")) << term.screenText();
  term.send("y");
  ASSERT_TRUE(term.waitForText("F1  Istruzioni")) << term.screenText();
  EXPECT_TRUE(term.running());

  // English after F4: "y" quits.
  term.sendKey(Key::F4);
  ASSERT_TRUE(term.waitForText("F1  Help")) << term.screenText();
  term.sendKey(Key::Esc);
  ASSERT_TRUE(term.waitForText("QUIT ? (Y/N)")) << term.screenText();
  term.send("y");
  const auto status = term.waitForExit();
  // The status is dereferenced next, so the test must stop here if the program has not ended in
  // time.
  ASSERT_TRUE(status) << term.screenText();
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));

  // F4 was pressed before quitting, so the title rows are compared with the English dump.
  const TextScreen mainScreen = goldenScreen("main_screen_english.txt");
  for (int row = 1; row <= 5; ++row) {
    for (int col = 1; col <= terminal::kColumns; ++col) {
      ASSERT_EQ(term.cellText(col, row), cp437ToUtf8(mainScreen.character(col, row)))
          << col << ", " << row;
      ASSERT_EQ(term.background(col, row), (mainScreen.attribute(col, row) >> 4) & 0x07) << col << ", " << row;
    }
  }
  // Grey on black in the terminal's own colours, which the shell goes on in.
  for (int row = 6; row <= 25; ++row) {
    EXPECT_EQ(term.row(row), std::string(80, ' ')) << "row " << row;
    // The text is checked over the full row, the colours only at its two ends.
    for (const int col : {1, 80}) {
      EXPECT_EQ(term.background(col, row), PcColour::Default) << col << ", " << row;
      EXPECT_EQ(term.foreground(col, row), PcColour::Default) << col << ", " << row;
    }
  }
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorColumn(), 1);
  EXPECT_EQ(term.cursorRow(), 24);
}

// The lambda turns the parameter into the end of the test's name, which GoogleTest needs unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Colours, ScreensOnTerminal, ::testing::Values("ansi16", "truecolor"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kinetor::test
