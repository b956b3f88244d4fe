// The full-screen program as a user meets it: the real binary on a
// pseudo-terminal, in a directory of generated scripts, read off the screen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/main_screen_reader.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

constexpr char kGoodScript[] = "Good one\r\nLARGE\r\n.\r\nE\r\n.\r\n";
constexpr char kBadScript[] = "Bad one\r\nHUGE\r\n.\r\nE\r\n.\r\n";

using namespace main_screen;

// The listing, sorted: BAD, GOOD, S001 ... S040 (records 3 to 42), the
// parent record (43) and SUB (44): two pages.
class BrowserEndToEnd : public ::testing::Test {
 protected:
  BrowserEndToEnd() {
    dir.write("GOOD.KXS", kGoodScript);
    dir.write("BAD.KXS", kBadScript);
    for (int i = 1; i <= 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "S%03d.KXS", i);
      dir.write(name, kGoodScript);
    }
    dir.write("SUB/INNER.KXS", kGoodScript);
  }

  PtyTerminal start() {
    PtyOptions options;
    options.cwd = dir.path().string();
    options.env = {{"HOME", dir.path().string()}};
    options.unset = {"KINETOR_AUTHOR"};
    return PtyTerminal({KINETOR_BINARY}, options);
  }

  bool litAlone(PtyTerminal& term, int record) {
    for (int k = 1; k <= 36; ++k) {
      if (lit(term, k) != (k == record)) return false;
    }
    return true;
  }
  bool waitForLit(PtyTerminal& term, int record) {
    return term.waitUntil([&] { return litAlone(term, record); });
  }

  TempDir dir;
};

TEST_F(BrowserEndToEnd, SortedGridAcrossPages) {
  auto term = start();
  ASSERT_TRUE(term.waitForText("KINETOR"));
  ASSERT_TRUE(waitForLit(term, 1));
  EXPECT_EQ(cell(term, 1), "BAD      ");
  EXPECT_EQ(cell(term, 2), "GOOD     ");
  EXPECT_EQ(cell(term, 3), "S001     ");
  EXPECT_EQ(cell(term, 36), "S034     ");
  EXPECT_EQ(status(term), "F1  Istruzioni");
  EXPECT_EQ(term.text(6, 23, 20), "Directory Corrente :");
  EXPECT_FALSE(term.cursorVisible());

  term.sendKey(Key::PgDn);
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "S035     "; }));
  ASSERT_TRUE(waitForLit(term, 1));
  EXPECT_EQ(cell(term, 7, 3), "\\..");
  EXPECT_EQ(cell(term, 8, 4), "\\SUB");
  EXPECT_EQ(cell(term, 9, 1), " ");

  // Up on the page's first record: the previous page, its last record.
  term.sendKey(Key::Up);
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "BAD      "; }));
  EXPECT_TRUE(waitForLit(term, 36));

  // A move within the page sends little: two bars' colours.
  const auto mark = term.mark();
  term.sendKey(Key::Left);
  ASSERT_TRUE(waitForLit(term, 27));
  term.waitForStable();
  EXPECT_LE(term.bytesSince(mark), 300u);
}

TEST_F(BrowserEndToEnd, CompilesAGoodScriptAndReportsABadOne) {
  auto term = start();
  ASSERT_TRUE(term.waitForText("KINETOR"));
  ASSERT_TRUE(waitForLit(term, 1));

  term.sendKey(Key::Down);
  ASSERT_TRUE(waitForLit(term, 2));
  term.sendKey(Key::Enter);
  ASSERT_TRUE(term.waitUntil([&] { return std::filesystem::exists(dir / "GOOD.KX"); }));
  ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni"));
  term.waitForStable();
  EXPECT_TRUE(litAlone(term, 2));
  EXPECT_EQ(term.bellCount(), 0);
  EXPECT_EQ(cell(term, 3), "S001     ");  // the KX file is not listed

  term.sendKey(Key::Up);
  ASSERT_TRUE(waitForLit(term, 1));
  term.sendKey(Key::Enter);
  ASSERT_TRUE(waitForStatus(term, "FORMATO ILLEGALE"));
  EXPECT_TRUE(term.waitUntil([&] { return term.bellCount() == 1; }));
  EXPECT_TRUE(litAlone(term, 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "BAD.KX"));

  // The key that dismisses the message acts: Esc asks whether to quit.
  term.sendKey(Key::Esc);
  ASSERT_TRUE(waitForStatus(term, "USCIRE ? (S/N)"));
  term.send("n");
  EXPECT_TRUE(waitForStatus(term, "F1  Istruzioni"));
  EXPECT_TRUE(term.running());
}

TEST_F(BrowserEndToEnd, IntoASubdirectoryAndBackThroughTheParent) {
  auto term = start();
  ASSERT_TRUE(term.waitForText("KINETOR"));
  term.sendKey(Key::End);
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "S035     "; }));
  ASSERT_TRUE(waitForLit(term, 8));  // record 44, \SUB
  // The temporary directory's own 8.3 alias depends on its neighbours in
  // /tmp, which other tests change: compare only the end of the line.
  const auto directoryLine = [&] {
    std::string line = term.text(27, 23, 46);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  };
  const auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  ASSERT_FALSE(endsWith(directoryLine(), "\\SUB"));

  term.sendKey(Key::Enter);
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "INNER    "; }));
  EXPECT_EQ(cell(term, 2, 3), "\\..");
  EXPECT_TRUE(waitForLit(term, 1));
  EXPECT_TRUE(endsWith(directoryLine(), "\\SUB")) << directoryLine();

  term.sendKey(Key::Down);
  ASSERT_TRUE(waitForLit(term, 2));
  term.sendKey(Key::Enter);
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "BAD      "; }));
  EXPECT_TRUE(waitForLit(term, 1));
  EXPECT_FALSE(endsWith(directoryLine(), "\\SUB")) << directoryLine();
  EXPECT_EQ(directoryLine().substr(0, 7), "C:\\TMP\\");
}

TEST_F(BrowserEndToEnd, DriveQuestionLanguageHelpAndQuit) {
  auto term = start();
  ASSERT_TRUE(term.waitForText("KINETOR"));
  ASSERT_TRUE(waitForLit(term, 1));

  term.sendKey(Key::F3);
  ASSERT_TRUE(waitForStatus(term, "INSERIRE NUOVO DRIVE"));
  term.send("1");
  ASSERT_TRUE(waitForStatus(term, "CARATTERE NON VALIDO"));
  EXPECT_TRUE(term.waitUntil([&] { return term.bellCount() == 1; }));
  term.sendKey(Key::Down);  // dismisses, and moves
  ASSERT_TRUE(waitForLit(term, 2));
  EXPECT_EQ(status(term), "F1  Istruzioni");

  term.sendKey(Key::F4);
  ASSERT_TRUE(waitForStatus(term, "F1  Help"));
  EXPECT_EQ(term.text(6, 23, 20), " Current Directory :");
  EXPECT_TRUE(litAlone(term, 2));

  term.sendKey(Key::F1);
  ASSERT_TRUE(waitForStatus(term, "PRESS ANY KEY"));
  EXPECT_TRUE(term.contains("F10 Shell DOS"));
  term.sendKey(Key::Esc);  // closes the help only
  ASSERT_TRUE(waitForStatus(term, "F1  Help"));
  EXPECT_FALSE(term.contains("F10 Shell DOS"));
  EXPECT_TRUE(litAlone(term, 2));

  term.sendKey(Key::Esc);
  ASSERT_TRUE(waitForStatus(term, "QUIT ? (Y/N)"));
  term.send("s");  // the Italian letter, in English: no
  ASSERT_TRUE(waitForStatus(term, "F1  Help"));
  term.sendKey(Key::Esc);
  ASSERT_TRUE(waitForStatus(term, "QUIT ? (Y/N)"));
  term.send("y");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);

  // The exit screen stays: the banner on top, the rest blank, the cursor
  // shown at the start of row 24.
  EXPECT_EQ(term.text(10, 3, 7), "KINETOR");
  for (int row = 6; row <= 23; ++row) EXPECT_EQ(term.row(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(term.cursorRow(), 24);
  EXPECT_EQ(term.cursorColumn(), 1);
  EXPECT_TRUE(term.cursorVisible());
}

// Without a terminal there is nothing to draw on: a message and a failure
// status, and nothing written to the output that is not a terminal.
TEST(FullScreenWithoutTerminal, SaysWhyAndFails) {
  TempDir dir;
  const std::string command = std::string("'") + KINETOR_BINARY + "' < /dev/null > '" +
                              (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(TempDir::read(dir / "out"), "");
  EXPECT_NE(TempDir::read(dir / "err").find("terminal"), std::string::npos);
}

}  // namespace
}  // namespace kinetor::test
