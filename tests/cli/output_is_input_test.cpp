// Every command that writes, given an output that is the same file as one of
// its inputs (by the same name, a symbolic link or a hard link): it refuses
// before anything is replaced, says which two files, and every file keeps
// its bytes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch_command.h"
#include "compiler/compiler.h"
#include "core/message_catalogue.h"
#include "platform/image_codec.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/kx_fixture.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each row of the table becomes one test: a fresh folder gets the same inputs, the row's link is
// planted among them, and the folder's contents are recorded. A child process then enters the
// folder and runs the command, with its stderr sent to a file beside the folder. The parent
// compares the exit status, the message and a second record of the folder with what the row
// expects. The records hold contents and link targets rather than times, so a file rewritten with
// equal bytes counts as unchanged.
enum class Link { None, Symbolic, Hard };

struct Row {
  const char* name;
  Link link;
  const char* linkName;  // made before the run, leading to linkTarget
  // For a symbolic link this is relative to the link's own folder ("../SHOW.KX" from out/), for a
  // hard link relative to the test's folder ("SHOW.KX").
  const char* linkTarget;
  const char* command;   // compile, export, import, or browser (the full-screen compile of WALK.KXS)
  std::vector<std::string> args;
  int status;
  const char* said;      // a part of what stderr says
  const char* made = "";  // the one output a sound earlier part of the run wrote
};

// Rows without a link name one file twice in the arguments. CompileOutputIsTheScript is stopped by
// the name rule, hence 64 and not 2. In CompileOutputIsAnEarlierScriptsScreenFile, RUN.KX leads to
// WALK1.SCI, which WALK.KXS uses and RUN.KXS does not, so the compile has to remember the screen
// files of earlier scripts; WALK.KX, made before that, stays. CompileRulesAreAScreenFile also
// keeps its WALK.KX, as the screen files are known only once the compile has read them. With "-o
// anim.kxs" the clash is on a name the import makes itself, ANIM01.SCI.
const Row kRows[] = {
    {"CompileOutputIsTheScript", Link::None, "", "", "compile", {"-o", "WALK.KXS", "WALK.KXS"}, 64,
     "'WALK.KXS' is not a KX file: its name must end in .KX"},
    {"CompileOutputLinksToTheScript", Link::Symbolic, "LINK.KX", "WALK.KXS", "compile", {"-o", "LINK.KX", "WALK.KXS"}, 2,
     "WALK.KXS: error: IMPOSSIBLE CREATION OF FILE KX: LINK.KX: the same file as the script WALK.KXS\n"},
    {"CompileOutputIsAScreenFile", Link::Hard, "HARD.KX", "WALK2.SCI", "compile", {"-o", "HARD.KX", "WALK.KXS"}, 2,
     "WALK.KXS: error: IMPOSSIBLE CREATION OF FILE KX: HARD.KX: the same file as the screen file WALK2.SCI\n"},
    {"CompileBesideTheScriptIsAScreenFile", Link::Symbolic, "WALK.KX", "WALK1.SCI", "compile", {"WALK.KXS"}, 2,
     "WALK.KXS: error: IMPOSSIBLE CREATION OF FILE KX: WALK.KX: the same file as the screen file WALK1.SCI\n"},
    {"CompileOutputIsAnEarlierScriptsScreenFile", Link::Hard, "RUN.KX", "WALK1.SCI", "compile", {"WALK.KXS", "RUN.KXS"}, 2,
     "RUN.KXS: error: IMPOSSIBLE CREATION OF FILE KX: RUN.KX: the same file as the screen file WALK1.SCI\n", "WALK.KX"},
    {"CompileRulesAreTheScript", Link::None, "", "", "compile", {"--deps", "WALK.KXS", "WALK.KXS"}, 3,
     "WALK.KXS: error: cannot write the rules: the same file as the script WALK.KXS; nothing compiled\n"},
    {"CompileRulesAreAScreenFile", Link::Symbolic, "WALK.d", "WALK2.SCI", "compile", {"--deps", "WALK.d", "WALK.KXS"}, 3,
     "WALK.d: error: cannot write the rules: the same file as the screen file WALK2.SCI, which the compile read\n",
     "WALK.KX"},
    {"BrowserCompileIsTheScript", Link::Symbolic, "WALK.KX", "WALK.KXS", "browser", {}, CannotCreateOutput,
     "IMPOSSIBLE CREATION OF FILE KX"},
    {"ExportScreen", Link::Symbolic, "out/SHOW-01.png", "../SHOW.KX", "export", {"SHOW.KX", "out"}, 1,
     "kinetor: out/SHOW-01.png: is the same file as the input SHOW.KX; nothing written\n"},
    {"ExportPalette", Link::Hard, "out/SHOW.gpl", "SHOW.KX", "export", {"--palette", "SHOW.KX", "out"}, 1,
     "kinetor: out/SHOW.gpl: is the same file as the input SHOW.KX; nothing written\n"},
    {"ExportScript", Link::Hard, "out/SHOW.KXS", "SHOW.KX", "export", {"--script", "SHOW.KX", "out"}, 1,
     "kinetor: out/SHOW.KXS: is the same file as the input SHOW.KX; nothing written\n"},
    {"ExportScreenFile", Link::Symbolic, "out/WALK1.png", "../WALK1.SCI", "export", {"WALK1.SCI", "out"}, 1,
     "kinetor: out/WALK1.png: is the same file as the input WALK1.SCI; nothing written\n"},
    {"ExportGif", Link::Symbolic, "out/SHOW.gif", "../SHOW.KX", "export", {"--gif", "SHOW.KX", "out"}, 1,
     "kinetor: out/SHOW.gif: is the same file as the input SHOW.KX; nothing written\n"},
    {"ExportGifNamedByMinusO", Link::Hard, "SHOW.gif", "SHOW.KX", "export", {"--gif", "-o", "SHOW.gif", "SHOW.KX"}, 1,
     "SHOW.gif: is the same file as the input SHOW.KX; nothing written\n"},
    {"ExportFramesList", Link::Hard, "out/SHOW-frames.txt", "SHOW.KX", "export", {"--frames", "SHOW.KX", "out"}, 1,
     "kinetor: out/SHOW-frames.txt: is the same file as the input SHOW.KX; nothing written\n"},
    {"ExportFrame", Link::Symbolic, "out/SHOW-0002.png", "../SHOW.KX", "export", {"--frames", "SHOW.KX", "out"}, 1,
     "out/SHOW-0002.png: is the same file as the input SHOW.KX; nothing written\n"},
    {"ImportOverAnImage", Link::Symbolic, "PIC.SCI", "A.png", "import", {"-o", "PIC.SCI", "A.png"}, 1,
     "kinetor: PIC.SCI: is the same file as the image A.png; nothing written\n"},
    {"ImportOverThePalette", Link::None, "", "", "import", {"--palette", "WALK1.SCI", "-o", "WALK1.SCI", "A.png"}, 1,
     "kinetor: WALK1.SCI: is the same file as the palette file WALK1.SCI; nothing written\n"},
    {"ImportOverThePaletteByALink", Link::Hard, "COPY.SCI", "WALK2.SCI", "import", {"--palette", "WALK2.SCI", "-o", "COPY.SCI", "A.png"}, 1,
     "kinetor: COPY.SCI: is the same file as the palette file WALK2.SCI; nothing written\n"},
    {"ImportAnimationOverAnImage", Link::Symbolic, "ANIM.KXS", "A.png", "import", {"-o", "ANIM.KXS", "A.png"}, 1,
     "kinetor: ANIM.KXS: is the same file as the input A.png; nothing written\n"},
    {"ImportAnimationScreenOverAnImage", Link::Hard, "ANIM01.SCI", "A.png", "import", {"-o", "anim.kxs", "A.png"}, 1,
     "kinetor: ANIM01.SCI: is the same file as the input A.png; nothing written\n"},
    {"ImportAnimationScreenOverTheSheetData", Link::Symbolic, "ANIM01.SCI", "S.json", "import",
     {"--sheet-data", "S.json", "-o", "anim.kxs", "A.png"}, 1,
     "kinetor: ANIM01.SCI: is the same file as the input S.json; nothing written\n"},
};

// GoogleTest finds this through the namespace of Row, so it must stay beside it; a failure then
// shows the row's name, not its raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The scripts, their screen files, a KX file, a PNG, sprite-sheet data and
// an empty folder.
void writeFixture(const test::TempDir& dir) {
  const test::KxFixture kx;
  dir.write("WALK.KXS", "Walking man\r\nLARGE\r\nWALK1\r\nWALK2\r\n.\r\n1 2 D20 E\r\n.\r\n");
  // Names WALK2 only: the row that links RUN.KX to WALK1.SCI depends on this script not using
  // WALK1.
  dir.write("RUN.KXS", "Running man\r\nLARGE\r\nWALK2\r\n.\r\n1 E\r\n.\r\n");
  dir.write("WALK1.SCI", test::screenFileBytes(kx.palette, 0));
  dir.write("WALK2.SCI", test::screenFileBytes(kx.palette, 1));
  dir.write("SHOW.KX", kx.bytes());
  // The single frame covers the whole of the 320x200 A.png written below, so the data fits the
  // image.
  dir.write("S.json", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 320, "h": 200}}]})");
  std::array<std::uint8_t, 768> rgb{};
  // Three bytes to an entry, so entry n is the grey n, n, n: bytes 21 to 23 give 7, the colour of
  // every pixel below, and byte 767 gives 255.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i / 3);
  const std::vector<std::uint8_t> pixels(320 * 200, 7);
  // An empty text means success. A failure here returns from this helper only; the calling test
  // goes on.
  ASSERT_EQ(platform::writeIndexedPng(dir / "A.png", 320, 200, rgb, pixels), "");
  dir.makeDirectory("out");
}

// Every regular file below the folder with its bytes, links not followed.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Asked first because is_regular_file follows links: a link to a file would otherwise be
    // recorded with that file's bytes, and its replacement by a plain copy would go unseen.
    if (entry.is_symlink()) {
      files[fs::relative(entry.path(), folder).string()] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      // A hard link is an ordinary file here, so its bytes are recorded under both names and a
      // write through either shows at both.
      files[fs::relative(entry.path(), folder).string()] = test::TempDir::read(entry.path());
    }
  }
  return files;
}

// A value from runWritingCommand is the exit status; without one, control falls through to the
// browser's compile, which ignores the row's args and takes WALK.KXS from the current folder.
int run(const Row& row) {
  if (const std::optional<int> status = runWritingCommand(row.command, row.args)) return *status;
  // What the browser's Enter runs, over the host's services; the status box
  // then shows the catalogue's text of the code.
  const auto state = std::make_unique<compiler::CompilerState>();
  const MessageCode code = compiler::compileScript(*state, *platform::makeHostDos(), "WALK.KXS");
  std::fputs(std::string(errorText(Language::English, code)).c_str(), stderr);
  // The message code itself serves as the child's exit status, which is why the browser row
  // expects CannotCreateOutput.
  return code;
}

class OutputIsInput : public testing::TestWithParam<Row> {};

TEST_P(OutputIsInput, IsRefusedAndEveryFileKeepsItsBytes) {
  const Row& row = GetParam();
  test::TempDir dir;
  writeFixture(dir);
  // The link text is stored as it stands, while the hard link below needs a path to an existing
  // file. Both come after writeFixture, which makes the targets and the folder out, and before the
  // first record, so that the links are part of it.
  if (row.link == Link::Symbolic) fs::create_symlink(row.linkTarget, dir / row.linkName);
  if (row.link == Link::Hard) fs::create_hard_link(dir / row.linkTarget, dir / row.linkName);
  const std::map<std::string, std::string> before = filesIn(dir.path());
  // Beside the folder and not in it, or the second record would show it as a file the command
  // wrote.
  const fs::path said = dir.path().parent_path() / (dir.path().filename().string() + ".said");
  std::fflush(stdout);  // else the child writes the test's own pending output again
  const test::ChildOutcome outcome = test::runInChild(
      [&] {
        std::FILE* err = std::fopen(said.c_str(), "w");
        std::FILE* sink = std::fopen("/dev/null", "w");
        // The commands are given no streams, so the process's own are redirected. Entering the
        // folder lets the rows use bare names, which the expected messages repeat, and the
        // parent's directory stays as it was. 126 marks a failed setup.
        if (!err || !sink || ::dup2(fileno(err), STDERR_FILENO) < 0 || ::dup2(fileno(sink), STDOUT_FILENO) < 0 ||
            ::chdir(dir.path().c_str()) != 0) {
          return 126;
        }
        const int status = run(row);
        std::fflush(stderr);
        return status;
      },
      10s);
  // Read and removed before the first ASSERT, which would leave the test and the file behind.
  const std::string text = test::TempDir::read(said);
  fs::remove(said);
  ASSERT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.code, row.status) << text;
  EXPECT_NE(text.find(row.said), std::string::npos) << text;
  std::map<std::string, std::string> after = filesIn(dir.path());
  // erase gives the number of entries removed: 1 proves that WALK.KX was made where the row names
  // it, 0 is right for an empty name, which no entry has. It must come before the last loop, which
  // would report that file as unexpected.
  EXPECT_EQ(after.erase(row.made), std::string(row.made).empty() ? 0u : 1u);
  for (const auto& [name, bytes] : before) {
    // contains is asked first, since after[name] would add an empty entry for a file that is gone.
    EXPECT_TRUE(after.contains(name) && after[name] == bytes) << name << " changed";
  }
  // The other direction: catches a new file under any name, such as a partial output.
  for (const auto& [name, bytes] : after) EXPECT_TRUE(before.contains(name)) << name << " written";
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, OutputIsInput, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinetor::cli
