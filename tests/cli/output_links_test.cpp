// Every command that writes, with a symbolic link at an output's name that
// leads to a file outside: an output the user named is written through the
// link (the file it names gets the new content, the link stays); a name the
// command makes inside a folder gets a file of its own, and the file the
// link named keeps its bytes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_command.h"
#include "platform/image_codec.h"
#include "support/child_process.h"
#include "support/kx_fixture.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Outcome {
  WrittenThrough,  // the link kept, the file it names replaced
  LinkReplaced,    // a file at the link's name, the file it named untouched
  Refused,         // an author's file of other content: nothing written
};

struct Row {
  const char* name;
  const char* link;  // made before the run, leading to ../outside/victim
  const char* command;
  std::vector<std::string> args;
  Outcome outcome;
  const char* oldScript = "";  // work/ANIM.KXS before the run, where not empty
};

const Row kRows[] = {
    {"CompileBesideTheScript", "WALK.KX", "compile", {"WALK.KXS"}, Outcome::WrittenThrough},
    {"CompileMinusO", "OUT.KX", "compile", {"-o", "OUT.KX", "WALK.KXS"}, Outcome::WrittenThrough},
    {"CompileRules", "WALK.d", "compile", {"--deps", "WALK.d", "WALK.KXS"}, Outcome::WrittenThrough},
    {"ExportScreenPng", "out/SHOW-01.png", "export", {"SHOW.KX", "out"}, Outcome::LinkReplaced},
    {"ExportScreenFilePng", "out/WALK1.png", "export", {"WALK1.SCI", "out"}, Outcome::LinkReplaced},
    {"ExportPalette", "out/SHOW.gpl", "export", {"--palette", "SHOW.KX", "out"}, Outcome::LinkReplaced},
    {"ExportScriptOfOtherContent", "out/SHOW.KXS", "export", {"--script", "SHOW.KX", "out"}, Outcome::Refused},
    {"ExportGifIntoAFolder", "out/SHOW.gif", "export", {"--gif", "SHOW.KX", "out"}, Outcome::LinkReplaced},
    {"ExportGifMinusO", "SHOW.gif", "export", {"--gif", "-o", "SHOW.gif", "SHOW.KX"}, Outcome::WrittenThrough},
    {"ExportFrame", "out/SHOW-0001.png", "export", {"--frames", "SHOW.KX", "out"}, Outcome::LinkReplaced},
    {"ExportFramesList", "out/SHOW-frames.txt", "export", {"--frames", "SHOW.KX", "out"}, Outcome::LinkReplaced},
    {"ImportScreenFileMinusO", "PIC.SCI", "import", {"-o", "PIC.SCI", "A.png"}, Outcome::WrittenThrough},
    {"ImportAnimationScript", "ANIM.KXS", "import", {"-o", "ANIM.KXS", "A.png"}, Outcome::WrittenThrough},
    {"ImportAnimationScreenNoScriptNames", "ANIM01.SCI", "import", {"-o", "ANIM.KXS", "A.png"}, Outcome::Refused},
    {"ImportAnimationScreenOfTheOldScript", "ANIM01.SCI", "import", {"-o", "ANIM.KXS", "A.png"}, Outcome::LinkReplaced,
     "Old\r\nLARGE\r\nANIM01\r\n.\r\n1 E\r\n.\r\n"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The inputs, in the folder "work" below `dir`.
void writeFixture(const test::TempDir& dir) {
  const test::KxFixture kx;
  dir.write("work/WALK.KXS", "Walking man\r\nLARGE\r\nWALK1\r\nWALK2\r\n.\r\n1 2 D20 E\r\n.\r\n");
  dir.write("work/WALK1.SCI", test::screenFileBytes(kx.palette, 0));
  dir.write("work/WALK2.SCI", test::screenFileBytes(kx.palette, 1));
  dir.write("work/SHOW.KX", kx.bytes());
  std::array<std::uint8_t, 768> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i / 3);
  const std::vector<std::uint8_t> pixels(320 * 200, 7);
  ASSERT_EQ(platform::writeIndexedPng(dir / "work/A.png", 320, 200, rgb, pixels), "");
  dir.makeDirectory("work/out");
}

int run(const Row& row) { return runWritingCommand(row.command, row.args).value_or(-1); }

class OutputLink : public testing::TestWithParam<Row> {};

TEST_P(OutputLink, IsWrittenThroughOnlyWhereTheUserNamedIt) {
  const Row& row = GetParam();
  test::TempDir root;
  root.makeDirectory("work");
  root.makeDirectory("outside");
  const fs::path dir = root / "work";
  const fs::path victim = root / "outside" / "victim";
  const std::string old = "the bytes of a file elsewhere\n";
  root.write("outside/victim", old);
  writeFixture(root);
  if (*row.oldScript) root.write("work/ANIM.KXS", row.oldScript);
  fs::create_symlink(victim, dir / row.link);
  std::fflush(stdout);  // else the child writes the test's own pending output again
  const test::ChildOutcome outcome = test::runInChild(
      [&] {
        std::FILE* sink = std::fopen("/dev/null", "w");
        if (!sink || ::dup2(fileno(sink), STDOUT_FILENO) < 0 || ::dup2(fileno(sink), STDERR_FILENO) < 0 ||
            ::chdir(dir.c_str()) != 0) {
          return 126;
        }
        return run(row);
      },
      10s);
  ASSERT_FALSE(outcome.timedOut);
  const fs::path at = dir / row.link;
  switch (row.outcome) {
    case Outcome::WrittenThrough:
      EXPECT_EQ(outcome.code, 0);
      EXPECT_TRUE(fs::is_symlink(at));
      EXPECT_EQ(fs::read_symlink(at), victim);
      EXPECT_NE(test::TempDir::read(victim), old);
      EXPECT_FALSE(test::TempDir::read(victim).empty());
      break;
    case Outcome::LinkReplaced:
      EXPECT_EQ(outcome.code, 0);
      EXPECT_FALSE(fs::is_symlink(at));
      EXPECT_TRUE(fs::is_regular_file(at));
      EXPECT_FALSE(test::TempDir::read(at).empty());
      EXPECT_EQ(test::TempDir::read(victim), old);
      break;
    case Outcome::Refused:
      EXPECT_NE(outcome.code, 0);
      EXPECT_TRUE(fs::is_symlink(at));
      EXPECT_EQ(test::TempDir::read(victim), old);
      break;
  }
  // Nothing of the run is left beside the file the link named.
  std::size_t outside = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root / "outside")) ++outside;
  EXPECT_EQ(outside, 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, OutputLink, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinetor::cli
