// A long export on a terminal shows how far it is on one line of standard
// error, redrawn in place and cleared at the end or at Ctrl-C; in a pipe,
// with -q or with TERM=dumb it shows nothing. The real program on a
// pseudo-terminal, its screen read as a user sees it.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/kx_fixture.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

// The fixture's eight images `loops` times over, each frame unlike the one
// before: at --scale 8 on one thread a few hundred take seconds.
fs::path loopFixture(const TempDir& dir, std::int16_t loops) {
  KxFixture kx;
  kx.sequence = {-1, loops, 0, 1, 2, 3, 4, 5, 6, 7, -2};
  return dir.write("PLAY.KX", kx.bytes());
}

PtyOptions inFolder(const TempDir& dir, std::map<std::string, std::string> env = {}) {
  PtyOptions options;
  options.cwd = dir.path().string();
  options.env = std::move(env);
  return options;
}

std::vector<std::string> exportArgs(const char* mode) {
  return {KINETOR_BINARY, "export", mode, "--scale", "8", "--jobs", "1", "PLAY.KX", "out"};
}

TEST(ExportProgress, ALongExportRedrawsOneLineAndClearsItBeforeTheSummary) {
  TempDir dir;
  loopFixture(dir, 30);
  PtyTerminal term(exportArgs("--gif"), inFolder(dir));
  ASSERT_TRUE(term.waitForText(" of 240 frames, ", std::chrono::seconds(20))) << term.screenText();
  EXPECT_TRUE(term.row(1).starts_with("PLAY.KX: ")) << term.row(1);
  const auto status = term.waitForExit(std::chrono::seconds(120));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
  EXPECT_TRUE(term.row(1).starts_with("PLAY.KX: wrote PLAY.gif (240 frames, 24.00 s) into out")) << term.screenText();
  EXPECT_FALSE(term.contains(" of 240 frames")) << term.screenText();
  EXPECT_EQ(term.row(2).find_first_not_of(' '), std::string::npos) << "the line was not redrawn in place";
  const std::string sent = term.outputSince(0);
  EXPECT_NE(sent.find(" a second, "), std::string::npos) << sent;
  EXPECT_NE(sent.find(" left"), std::string::npos) << sent;
}

// Interrupted while the line shows: it is cleared, the program ends by the
// signal, and what stood in the folder is as it was.
TEST(ExportProgress, CtrlCClearsTheLineAndLeavesTheOutputsAsTheyWere) {
  for (const char* mode : {"--gif", "--frames"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    loopFixture(dir, 12000);
    dir.write("out/PLAY.gif", "old GIF");
    dir.write("out/PLAY-0001.png", "old frame");
    PtyTerminal term(exportArgs(mode), inFolder(dir));
    ASSERT_TRUE(term.waitForText(" of 96000 frames", std::chrono::seconds(20))) << term.screenText();
    term.sendCtrl('c');
    const auto status = term.waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{false, 0, SIGINT}));
    EXPECT_FALSE(term.contains(" of 96000 frames")) << term.screenText();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(TempDir::read(dir / "out" / "PLAY.gif"), "old GIF");
    EXPECT_EQ(TempDir::read(dir / "out" / "PLAY-0001.png"), "old frame");
  }
}

// Past the second after which the line would show, there is none.
TEST(ExportProgress, NoneInAPipeWithQuietOrOnADumbTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
  };
  std::vector<std::string> quiet = exportArgs("--gif");
  quiet.insert(quiet.begin() + 2, "-q");
  std::string piped;
  for (const std::string& arg : exportArgs("--gif")) piped += "'" + arg + "' ";
  const Case cases[] = {
      {"standard error a pipe", {"/bin/sh", "-c", "exec " + piped + "2>&1 | cat"}, {}},
      {"--quiet", quiet, {}},
      {"TERM=dumb", exportArgs("--gif"), {{"TERM", "dumb"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    loopFixture(dir, 12000);
    PtyTerminal term(c.argv, inFolder(dir, c.env));
    EXPECT_FALSE(term.waitForText(" frames", std::chrono::milliseconds(1300))) << term.screenText();
    ASSERT_TRUE(term.running()) << "the export ended before its line would have shown";
    term.sendCtrl('c');
    ASSERT_TRUE(term.waitForExit(std::chrono::seconds(20)));
    EXPECT_FALSE(term.contains(" of 96000")) << term.screenText();
  }
}

}  // namespace
}  // namespace kinetor::test
