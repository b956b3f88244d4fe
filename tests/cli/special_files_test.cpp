// What is not a regular file, named to info, export, import (an image or the
// palette), play and compile: each answers at once (a FIFO without a writer,
// a link to /dev/zero) with one clear line, and writes nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/import_command.h"
#include "cli/kx_commands.h"
#include "support/child_process.h"
#include "support/kx_fixture.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The table test puts one such thing under the name a command reads, runs the command in a child
// process and checks its exit status, its single line on stderr and the absence of output. Three
// plain tests follow with cases the table does not hold: a regular file as standard input, a FIFO
// waiting at an output's name, and a pipe as standard input, both short and too long. The commands
// run in children with a time limit, so one that blocks in an open or reads without end fails its
// test instead of stopping the program.
enum class Thing { Fifo, LinkToZero, Directory, Missing };

// Missing leaves the name free. Opening a FIFO to read waits for a writer, and /dev/zero never
// reaches an end, so a command that simply opens and reads would run into the time limit.
void make(Thing thing, const fs::path& at) {
  switch (thing) {
    case Thing::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
    case Thing::LinkToZero: fs::create_symlink("/dev/zero", at); break;
    case Thing::Directory: fs::create_directory(at); break;
    case Thing::Missing: break;
  }
}

struct Row {
  const char* name;
  Thing thing;
  const char* command;  // info, brief, export, gif (export --gif), import, palette (import --palette), play or compile
  int status;
  const char* said;     // a part of what stderr says
};

// The compile rows differ from the rest: status 5 and the compiler's own FILE NOT FOUND text, with
// the reason behind it, where the other commands give status 1 and the reason alone.
const Row kRows[] = {
    {"InfoFifo", Thing::Fifo, "info", 1, ": not a regular file\n"},
    {"InfoLinkToZero", Thing::LinkToZero, "info", 1, ": not a regular file\n"},
    {"InfoDirectory", Thing::Directory, "info", 1, ": is a directory\n"},
    {"InfoMissing", Thing::Missing, "info", 1, ": No such file or directory\n"},
    {"BriefFifo", Thing::Fifo, "brief", 1, ": not a regular file\n"},
    {"BriefLinkToZero", Thing::LinkToZero, "brief", 1, ": not a regular file\n"},
    {"ExportFifo", Thing::Fifo, "export", 1, ": not a regular file\n"},
    {"ExportLinkToZero", Thing::LinkToZero, "export", 1, ": not a regular file\n"},
    {"ExportDirectory", Thing::Directory, "export", 1, ": is a directory\n"},
    {"ExportMissing", Thing::Missing, "export", 1, ": No such file or directory\n"},
    {"GifFifo", Thing::Fifo, "gif", 1, ": not a regular file\n"},
    {"GifLinkToZero", Thing::LinkToZero, "gif", 1, ": not a regular file\n"},
    {"GifDirectory", Thing::Directory, "gif", 1, ": is a directory\n"},
    {"GifMissing", Thing::Missing, "gif", 1, ": No such file or directory\n"},
    {"ImportFifo", Thing::Fifo, "import", 1, ": not a regular file\n"},
    {"ImportLinkToZero", Thing::LinkToZero, "import", 1, ": not a regular file\n"},
    {"ImportDirectory", Thing::Directory, "import", 1, ": is a directory\n"},
    {"ImportMissing", Thing::Missing, "import", 1, ": No such file or directory\n"},
    {"PaletteFifo", Thing::Fifo, "palette", 1, ": not a regular file\n"},
    {"PaletteLinkToZero", Thing::LinkToZero, "palette", 1, ": not a regular file\n"},
    {"PaletteDirectory", Thing::Directory, "palette", 1, ": is a directory\n"},
    {"PlayFifo", Thing::Fifo, "play", 1, ": not a regular file\n"},
    {"PlayLinkToZero", Thing::LinkToZero, "play", 1, ": not a regular file\n"},
    {"PlayDirectory", Thing::Directory, "play", 1, ": is a directory\n"},
    {"PlayMissing", Thing::Missing, "play", 1, ": No such file or directory\n"},
    {"CompileFifo", Thing::Fifo, "compile", 5, ": error: FILE NOT FOUND: "},
    {"CompileLinkToZero", Thing::LinkToZero, "compile", 5, ": error: FILE NOT FOUND: "},
    {"CompileDirectory", Thing::Directory, "compile", 5, ": error: FILE NOT FOUND: X.KXS: a directory\n"},
    {"CompileMissing", Thing::Missing, "compile", 5, ": error: FILE NOT FOUND: no such file\n"},
};

// Lets GoogleTest show a failing row by its name instead of its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SpecialFile : public testing::TestWithParam<Row> {};

// Run in a child, so a hang is a timeout and compile's change of directory
// stays there; stderr goes to a file.
TEST_P(SpecialFile, IsRefusedAtOnceWithOneLine) {
  const Row& row = GetParam();
  test::TempDir dir;
  const std::string command = row.command;
  const bool importing = command == "import" || command == "palette";
  // The ending suits the command: a script for compile, an image for import and for its palette, a
  // KX file for the others.
  const fs::path input = dir / (command == "compile" ? "X.KXS" : importing ? "X.png" : "X.KX");
  make(row.thing, input);
  const fs::path out = dir / (importing ? "OUT.SCI" : "out");
  const fs::path said = dir / "said";
  std::fflush(stdout);  // else the child writes the test's own pending output again
  const test::ChildOutcome outcome = test::runInChild(
      [&] {
        std::FILE* err = std::fopen(said.c_str(), "w");
        // Redirects the descriptor and not just the stream, so that compile, which is given no
        // stream, and play, which is another program, also write into the file. 126 is no row's
        // status, so a failed setup cannot pass.
        if (!err || ::dup2(fileno(err), STDERR_FILENO) < 0) return 126;
        std::vector<std::string> args;
        if (command == "brief") args.push_back("--brief");
        if (command == "gif") args.push_back("--gif");
        if (command == "palette") args.push_back("--palette");
        args.push_back(input.string());
        // Gives "X.png -o OUT.SCI A.png" for import and "--palette X.png -o OUT.SCI A.png" for
        // palette. A.png is never made, so "not a regular file" can only be said of X.png.
        if (importing) args.insert(args.end(), {"-o", out.string(), (dir / "A.png").string()});
        // play runs as the real binary and builds its own arguments, leaving args unused. exec
        // returns only on failure, and 127 is no row's status.
        if (command == "play") {
          ::execl(KINETOR_BINARY, "kinetor", "play", "--frame", "1", input.c_str(), static_cast<char*>(nullptr));
          return 127;
        }
        if (command == "export" || command == "gif") args.push_back(out.string());
        // These point into the strings of args, so args must not grow or change after this.
        std::vector<char*> pointers;
        for (std::string& arg : args) pointers.push_back(arg.data());
        if (command == "compile") return runCompileCommand(pointers);
        if (importing) {
          const int status = importCommand(pointers, stdout, stderr);
          std::fflush(stderr);
          return status;
        }
        // info and brief share infoCommand; only the --brief put in front tells them apart.
        int status = command == "export" || command == "gif" ? exportCommand(pointers, stdout, stderr) : infoCommand(pointers, stdout, stderr);
        std::fflush(stderr);
        return status;
      },
      10s);
  // Fatal, since the status and the text mean nothing for a child that was stopped.
  ASSERT_FALSE(outcome.timedOut) << "no answer";
  EXPECT_EQ(outcome.code, row.status);
  const std::string text = test::TempDir::read(said);
  // Exactly one line end: silence fails, and so does a second message about the same input.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find(row.said), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(out));
  // Looked at for compile only, where X.KX would be the output; for info, export and play it is
  // the input itself.
  EXPECT_FALSE(fs::exists(dir / "X.KX") && row.thing != Thing::Missing && command == "compile");
}

// The names become parts of test names, so they must be unique and made of letters and digits.
// These tests run as Commands/SpecialFile, apart from the plain SpecialFile tests below.
INSTANTIATE_TEST_SUITE_P(Commands, SpecialFile, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// '-' plays standard input into stdin.gif, as export names its PNGs.
TEST(SpecialFile, StandardInputPlaysIntoAGif) {
  test::TempDir dir;
  const fs::path input = dir.write("WALK.KX", test::KxFixture{}.bytes());
  std::fflush(stdout);
  const test::ChildOutcome outcome = test::runInChild(
      [&] {
        std::FILE* in = std::fopen(input.c_str(), "rb");
        // Standard input is here the regular file itself, read from its start; the pipe has a test
        // of its own below.
        if (!in || ::dup2(fileno(in), STDIN_FILENO) < 0) return 126;
        std::vector<std::string> args = {"--gif", "-", (dir / "out").string()};
        std::vector<char*> pointers;
        for (std::string& arg : args) pointers.push_back(arg.data());
        std::FILE* sink = std::fopen("/dev/null", "w");
        return exportCommand(pointers, sink, sink);
      },
      10s);
  ASSERT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(test::TempDir::read(dir / "out" / "stdin.gif").substr(0, 6), "GIF89a");
}

// An output name held by a FIFO or a device is neither opened nor replaced.
TEST(SpecialFile, AtAnOutputNameStopsTheExport) {
  // Both names belong to a single --script export, so each is tried in a fresh folder.
  for (const char* output : {"WALK-01.png", "WALK.KXS"}) {
    test::TempDir dir;
    const std::string input = dir.write("WALK.KX", test::KxFixture{}.bytes()).string();
    fs::create_directory(dir / "out");
    ASSERT_EQ(::mkfifo((dir / "out" / output).c_str(), 0644), 0);
    std::fflush(stdout);
    const test::ChildOutcome outcome = test::runInChild(
        [&] {
          std::vector<std::string> args = {"--script", input, (dir / "out").string()};
          std::vector<char*> pointers;
          for (std::string& arg : args) pointers.push_back(arg.data());
          std::FILE* sink = std::fopen("/dev/null", "w");
          return exportCommand(pointers, sink, sink);
        },
        10s);
    ASSERT_FALSE(outcome.timedOut) << output;
    EXPECT_EQ(outcome.code, 1) << output;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "out")) left.push_back(entry.path().filename().string());
    // Listing the folder does not open the FIFO. With the FIFO at WALK.KXS, WALK-01.png must be
    // absent too, so the names have to be checked before the first file is written.
    EXPECT_EQ(left, std::vector<std::string>{output}) << "nothing written";
  }
}

// "-" is standard input, a pipe read through: a KX file comes whole; a pipe
// that gives more than any KX file holds is cut off with one line.
TEST(SpecialFile, StandardInputMayBeAPipe) {
  test::KxFixture small;
  small.screenCount = 0;
  small.sequence = {-4};
  struct Row {
    std::string head;
    std::size_t zeros;  // sent behind the head
    int status;
    const char* said;
  };
  // The second row sends the same file with 17 MiB of zeros behind it, 1 MiB above the limit its
  // message names, so a good beginning does not save it.
  const Row rows[] = {
      {small.bytes(), 0, 0, ""},
      {small.bytes(), std::size_t{17} << 20, 1, "more than 16 MiB from a pipe, more than any KX file\n"},
  };
  for (const Row& row : rows) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::fflush(stdout);
    // A process of its own has to write: a pipe holds far less than 17 MiB, so writing it all
    // before the reader starts would block for good.
    const pid_t writer = ::fork();
    if (writer == 0) {
      ::close(ends[0]);
      std::string bytes = row.head + std::string(row.zeros, '\0');
      for (std::size_t at = 0; at < bytes.size();) {
        // A write to a pipe may take only a part, so the loop goes on from where it stopped. The
        // writer then leaves by _exit, which keeps it from running the rest of the tests or
        // printing the parent's pending output.
        const ssize_t put = ::write(ends[1], bytes.data() + at, bytes.size() - at);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      ::_exit(0);
    }
    ::close(ends[1]);
    // The parent has closed its write end by now, before the reader is started; a copy left open
    // would keep the reader from ever seeing the end of the input.
    test::TempDir dir;
    const fs::path said = dir / "said";
    const test::ChildOutcome outcome = test::runInChild(
        [&] {
          std::FILE* err = std::fopen(said.c_str(), "w");
          std::FILE* sink = std::fopen("/dev/null", "w");
          if (!err || !sink || ::dup2(ends[0], STDIN_FILENO) < 0) return 126;
          std::vector<std::string> args = {"--brief", "-"};
          std::vector<char*> pointers;
          for (std::string& arg : args) pointers.push_back(arg.data());
          const int status = infoCommand(pointers, sink, err);
          // Writes out what the stream still buffers, so the parent finds the whole message in the
          // file.
          std::fclose(err);
          return status;
        },
        20s);
    ::close(ends[0]);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // Only after the writer is killed and waited for: it may still be blocked with bytes the
    // reader refused, and a failure here leaves the test at once.
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.code, row.status) << row.zeros;
    const std::string text = test::TempDir::read(said);
    // The whole text is compared, not a part: nothing at all for the good file, just the one line
    // for the long one.
    EXPECT_EQ(text, row.status == 0 ? std::string() : std::string("kinetor: -: ") + row.said) << text;
  }
}

}  // namespace
}  // namespace kinetor::cli
