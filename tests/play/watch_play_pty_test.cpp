// `kinetor watch --play` as an author meets it: the real binary on a
// pseudo-terminal playing a copy of WALK while the test edits the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number of frames the status line says the play shows; 0 when none.
std::uint64_t statusFrames(PtyTerminal& term) {
  static const std::regex pattern("frame [0-9]+/([0-9]+)");
  const std::string line = term.row(term.rows());
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return 0;
  return std::stoull(match[1]);
}

class WatchPlay : public ::testing::Test {
 protected:
  WatchPlay() {
    const fs::path examples = fs::path(KINETOR_BUILD_DIR) / "examples";
    for (const char* name : {"WALK.KXS", "WALK1.SCI", "WALK2.SCI"}) fs::copy_file(examples / name, dir / name);
    script = readFile(dir / "WALK.KXS");
  }

  void save(const std::string& from, const std::string& to) const {
    std::string text = script;
    text.replace(text.find(from), from.size(), to);
    std::ofstream(dir / "WALK.KXS", std::ios::binary) << text;
  }

  TempDir dir;
  std::string script;
};

// Each way out, q and Ctrl-C, after the same edits: a sound one replaces
// the animation, a broken one keeps it playing with its fault shown.
TEST_F(WatchPlay, SoundEditsReplaceTheAnimationAndABrokenOneShowsItsFault) {
  for (const std::string way : {"q", "\x03"}) {
    SCOPED_TRACE(way == "q" ? "q" : "Ctrl-C");
    std::ofstream(dir / "WALK.KXS", std::ios::binary) << script;
    fs::remove(dir / "before");
    fs::remove(dir / "after");
    PtyOptions options;
    options.cwd = dir.path().string();
    options.columns = 160;  // wide enough for the fault and the frame count after it
    PtyTerminal term({"/bin/sh", "-c",
                      "stty -g >before; \"$0\" watch --play WALK.KXS; stty -g >after; echo DONE",
                      KINETOR_BINARY},
                     options);
    ASSERT_TRUE(term.waitForText("frame 1/80")) << term.screenText();
    EXPECT_TRUE(term.altScreen());

    save("]10", "]20");  // twice as many shows
    ASSERT_TRUE(term.waitUntil([&] { return statusFrames(term) == 160; })) << term.row(term.rows());
    const std::string good = readFile(dir / "WALK.KX");

    save("[ 1 2", "[ 1 99");
    ASSERT_TRUE(term.waitForText("WALK.KXS:7:5: error: INVALID SEQUENCE")) << term.row(term.rows());
    EXPECT_EQ(statusFrames(term), 160u) << "the last good animation plays on";
    EXPECT_EQ(readFile(dir / "WALK.KX"), good);
    // It is still playing, not stopped at the fault.
    const std::string status = term.row(term.rows());
    ASSERT_TRUE(term.waitUntil([&] { return term.row(term.rows()) != status; }));

    save("]10", "]30");
    ASSERT_TRUE(term.waitUntil([&] { return statusFrames(term) == 240; })) << term.row(term.rows());
    EXPECT_FALSE(term.contains("INVALID SEQUENCE")) << "the fault outlived the fix";

    term.send(way);
    ASSERT_TRUE(term.waitForText("DONE"));
    EXPECT_FALSE(term.altScreen());
    EXPECT_TRUE(term.cursorVisible());
    // The watch's own result of the first compile, from before the play.
    EXPECT_TRUE(term.contains("WALK.KXS: ok")) << term.screenText();
    EXPECT_FALSE(term.contains("frame ")) << term.screenText();
    EXPECT_EQ(readFile(dir / "after"), readFile(dir / "before"));
  }
}

}  // namespace
}  // namespace kinetor::test
