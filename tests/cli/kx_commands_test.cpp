// `kinetor info` and `kinetor export` run in-process on KX files built byte
// by byte or compiled from generated scripts, their output read back: the
// text, the JSON, and the PNGs through libpng.
#include "cli/kx_commands.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "media/kx_export.h"
#include "support/command_capture.h"
#include "support/kx_fixture.h"
#include "support/png_reading.h"
#include "support/program_run.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using test::KxFixture;
using test::Png;
using test::Result;
using test::readPng;
using test::run;
using test::TempDir;

// Calls the command function inside this process and hands back its exit status, stdout and
// stderr, so most checks need no child process. The tests that kill an export or race two of them
// start KINETOR_BINARY instead.
Result info(std::vector<std::string> args) { return run(infoCommand, std::move(args)); }
Result exportKx(std::vector<std::string> args) { return run(exportCommand, std::move(args)); }

// The compile enters the script's directory, which the test removes.
int compile(const fs::path& script) {
  const test::ScopedWorkingDirectory back;
  // The pointers built below refer to the characters of these strings, so the vector must neither
  // grow nor go away before the compile returns. The author is the one KxFixture stores, which
  // lets a compiled file be compared with the fixture's bytes as a whole, author field included.
  std::vector<std::string> args = {"--author", "Anna", script.string()};
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  return runCompileCommand(pointers);
}

// Counts newline characters, so text behind the last newline is not counted and an empty string
// gives 0.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// ---- info

TEST(Info, ShowsTheHeadTheSizeAndTheSequenceAsScriptLines) {
  TempDir dir;
  const fs::path file = dir.write("WALK.KX", KxFixture{}.bytes());
  Result r = info({file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Compared as a whole, so a change to a label or a column shows here first. The size adds up as
  // 47 bytes of head, 14 words of 2 bytes, 768 bytes of palette and 2 screens of 64000 pixels:
  // 128843. Two screens of 4 images give images 1 to 8.
  EXPECT_EQ(r.out, file.string() +
                       "\n"
                       "  first byte  2\n"
                       "  format      MEDIUM, 4 images a screen\n"
                       "  title       \"Walking man\"\n"
                       "  author      \"Anna\"\n"
                       "  screens     2, images 1 to 8\n"
                       "  sequence    14 words\n"
                       "  extra data  0 bytes\n"
                       "  size        128843 bytes, as the head announces\n"
                       "sequence:\n"
                       "[ 1 2 3 4 5 6 7 8 ]10 D50 E\n");
}

// Several oddities in one file: stdout still carries the full description with each odd word
// explained, while stderr gets a single line that joins the findings with "; " and details only
// the first of the odd words.
TEST(Info, SaysWhatIsOddAndShowsWordsNoScriptCanProduce) {
  TempDir dir;
  KxFixture kx;
  // Words count from 0 and frames are stored one less than a script writes them. Word 0 is frame
  // 1, words 1 and 2 are D0, word 3 is frame 9, words 4 and 5 open a loop with count 0, word 6 is
  // frame 2. The open loop gets its own remark and is not among the 2 words reported as
  // impossible.
  kx.sequence = {0, -3, 0, 8, -1, 0, 1};  // D0, frame 9 of 8, a loop left open
  kx.extra = "xyz";
  // Byte 0x82 must come out as the UTF-8 letter é, the quotes with a backslash before them, and
  // the tab as \x09, so that the quoted title stays on one line.
  kx.titleField = test::encodedField("Caf\x82 \"1\"\t");
  const fs::path file = dir.write("ODD.KX", kx.bytes() + "12");
  Result r = info({file.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  title       \"Café \\\"1\\\"\\x09\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  extra data  3 bytes\n"), std::string::npos) << r.out;
  // With 7 words and 3 extra bytes the head announces 47 + 14 + 768 + 128000 + 3 = 128832 bytes;
  // the "12" appended to the file makes the 2 left over.
  EXPECT_NE(r.out.find("  size        128834 bytes: 2 bytes left over behind the 128832 the head announces\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("sequence:\n1 ?D0 ?9 [ 2\n> the loop opened by word 4 is never closed\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  word 1: ?D0  a D number of 0, outside 1 to 6500\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  word 3: ?9  frame 9 beyond the 8 frames of the file\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "kinetor: " + file.string() +
                       ": 2 bytes left over behind what the head announces; the sequence holds 2 words no script "
                       "can produce (word 1: a D number of 0, outside 1 to 6500)\n");
}

// One screen means 24 lines of 80 columns. The first line is the file's full path, so the length
// of the temporary directory's path counts against the 80 as well.
TEST(Info, TheExampleFitsOneScreen) {
  TempDir dir;
  Result r = info({dir.write("WALK.KX", KxFixture{}.bytes()).string()});
  EXPECT_LE(lineCount(r.out), 24);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// One unsound file with the text expected behind "kinetor: FILE: ". The bytes are a std::string
// because several of them contain zero bytes.
struct BadFile {
  const char* name;
  std::string bytes;
  const char* error;
  bool showsHead;  // the head's own fields are sound, so info still shows them
};

// Ordered roughly as a reader would stumble: too short for a head, wrong first byte, wrong format
// byte, counts over their limits, and last the files whose head is sound but whose body is cut.
std::vector<BadFile> badFiles() {
  const std::string sound = KxFixture{}.bytes();
  // Overwrites bytes in place without changing the length, so a patched file differs from the
  // sound one in nothing but the field under test.
  auto patched = [&](std::size_t at, std::string_view with) {
    std::string bytes = sound;
    bytes.replace(at, with.size(), with);
    return bytes;
  };
  // Offset 1 is the format byte, 42 the screen count and 43 the low byte of the word count: 0x11
  // 0x27 reads as 0x2711, which is 10001, one over the limit. 0x17 is 23 screens, also one over.
  // HUGE.KX has 22 screens, which is allowed, so it gets as far as the size check: 47 + 28 + 768 +
  // 22 * 64000 = 1408843 bytes announced against 47 present.
  return {
      {"EMPTY.KX", "", "not a KX file: 0 bytes, shorter than the 47-byte head", false},
      {"PICTURE.KX", "\x89PNG\r\n\x1a\n" + std::string(100, '\0'), "not a KX file: the first byte is 0x89, not 0x02",
       false},
      {"FORMAT.KX", patched(1, "\x07"), "not a KX file: format byte 7 is none of LARGE (0), MEDIUM (1), SMALL (2)",
       false},
      {"SCREENS.KX", patched(42, "\x17"), "the head announces 23 screens, more than 22", false},
      {"WORDS.KX", patched(43, std::string("\x11\x27", 2)), "the head announces a sequence of 10001 words, more than 10000",
       false},
      {"SHORT.KX", sound.substr(0, 50000), "truncated: the head announces 128843 bytes, the file has 50000", true},
      {"HUGE.KX", patched(42, "\x16").substr(0, 47), "truncated: the head announces 1408843 bytes, the file has 47", true},
  };
}

// The message must be the same in all three modes; only stdout may differ. A truncated file still
// shows its head in the full text, but --brief prints nothing for any of these.
TEST(Info, EachBadFileGetsOneLineOnStderrAndStatus1) {
  TempDir dir;
  for (const BadFile& bad : badFiles()) {
    const fs::path file = dir.write(bad.name, bad.bytes);
    for (const char* mode : {"", "--json", "--brief"}) {
      std::vector<std::string> args = {file.string()};
      // The empty string stands for the full text, which has no option of its own here; passed on
      // as it is, it would be taken as an argument.
      if (*mode) args.insert(args.begin(), mode);
      Result r = info(args);
      EXPECT_EQ(r.status, 1) << bad.name << " " << mode;
      EXPECT_EQ(r.err, "kinetor: " + file.string() + ": " + bad.error + "\n") << bad.name << " " << mode;
    }
    Result text = info({file.string()});
    EXPECT_EQ(!text.out.empty(), bad.showsHead) << bad.name << ": " << text.out;
    EXPECT_EQ(info({"--brief", file.string()}).out, "") << bad.name;
  }
}

// The wording behind the name is the system's own for a missing file. A directory can be opened
// for reading on Linux, so it needs a message of its own.
TEST(Info, MissingFilesAndDirectoriesAreBadFilesToo) {
  TempDir dir;
  Result missing = info({(dir / "NONE.KX").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kinetor: " + (dir / "NONE.KX").string() + ": No such file or directory\n");
  Result directory = info({dir.path().string()});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "kinetor: " + dir.path().string() + ": is a directory\n");
}

TEST(Info, GoesOnAfterABadFileAndFailsOverall) {
  TempDir dir;
  const fs::path good = dir.write("GOOD.KX", KxFixture{}.bytes());
  const fs::path bad = dir.write("BAD.KX", "junk");
  // The bad file comes first on purpose: the good one must still be described after it, and its
  // success must not reset the exit status to 0.
  Result r = info({"--brief", bad.string(), good.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, good.string() + ": MEDIUM, 2 screens, 14 words, 128843 bytes, \"Walking man\"\n");
  EXPECT_EQ(lineCount(r.err), 1);
  Result one = info({good.string()});
  Result both = info({good.string(), good.string()});
  EXPECT_EQ(both.status, 0);
  // The separator stands between blocks only, so one file alone ends without a blank line and two
  // files give exactly block, newline, block.
  EXPECT_EQ(both.out, one.out + "\n" + one.out) << "a blank line between the blocks";
}

// --brief, --json and the full text read the same parts and give the same
// exit status for each file.
TEST(Info, EveryModeGivesTheSameStatus) {
  TempDir dir;
  KxFixture unproducible;
  unproducible.sequence = {0, -3, 0};  // D0
  // One sound file and four kinds of trouble: a word no script gives, a byte left over, a cut
  // file, and something that is no KX file at all. The sizes and contents differ but each trouble
  // must give 1 in every mode.
  const std::pair<std::string, int> files[] = {
      {KxFixture{}.bytes(), 0},
      {unproducible.bytes(), 1},
      {KxFixture{}.bytes() + "x", 1},
      {KxFixture{}.bytes().substr(0, 5000), 1},
      {"GIF89a", 1},
  };
  int n = 0;
  for (const auto& [bytes, status] : files) {
    const std::string file = dir.write("F" + std::to_string(++n) + ".KX", bytes).string();
    // "--" only ends the options, so it selects the full text while keeping one argument in the
    // mode's place.
    for (const char* mode : {"--brief", "--json", "--"}) {
      EXPECT_EQ(info({mode, file}).status, status) << n << " " << mode;
    }
  }
}

// A name reaches the terminal in printable form: a newline cannot split a
// --brief record, an escape sequence cannot drive the terminal.
TEST(Info, NamesArePrintedInPrintableForm) {
  TempDir dir;
  // The name holds an escape character, a bell and a newline. Each is shown as one "?", so the
  // printed name has as many characters as the real one and the record stays on one line.
  const std::string file = dir.write("x\033]0;PWNED\a\n.KX", KxFixture{}.bytes()).string();
  const std::string shown = dir.path().string() + "/x?]0;PWNED??.KX";
  EXPECT_EQ(info({"--brief", file}).out, shown + ": MEDIUM, 2 screens, 14 words, 128843 bytes, \"Walking man\"\n");
  EXPECT_EQ(info({file}).out.rfind(shown + "\n  first byte", 0), 0u);
  const std::string missing = (dir / "\033[2Jgone.KX").string();
  EXPECT_EQ(info({missing}).err, "kinetor: " + dir.path().string() + "/?[2Jgone.KX: No such file or directory\n");
  // And so in export's every line, whatever it writes.
  const std::string out = (dir / "o\033[1m").string();
  // Here the folder's name carries an escape character too. stdout and stderr are searched
  // together, since either may name the file or the folder, and the success message must still be
  // exactly one line.
  for (const std::vector<std::string>& args : {std::vector<std::string>{file, out}, {"--gif", file, out}}) {
    const Result r = exportKx(args);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    EXPECT_EQ((r.out + r.err).find('\033'), std::string::npos) << args[0];
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
  EXPECT_EQ(exportKx({missing, out}).err, "kinetor: " + dir.path().string() + "/?[2Jgone.KX: No such file or directory\n");
  // Bidirectional controls, which reorder the rest of the line, the first and
  // last of each range; the marks beside them (U+200F, U+2065) are letters' kin.
  const std::string bidi = (dir / "\u202A\u202E\u2066\u2069\u200F\u2065.KX").string();
  EXPECT_EQ(info({bidi}).err, "kinetor: " + dir.path().string() + "/????\u200F\u2065.KX: No such file or directory\n");
}

// Built without the info() helper, because the command needs a stdout that refuses data.
TEST(Info, AnOutputThatCannotBeWrittenIsAnError) {
  TempDir dir;
  const std::string file = dir.write("WALK.KX", KxFixture{}.bytes()).string();
  for (const char* mode : {"--brief", "--json", "--"}) {
    // On Linux every write to /dev/full fails with "no space left". Output this short sits in the
    // stdio buffer until it is flushed, so the error appears only if the command flushes and
    // checks before it returns.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    test::Capture err;
    std::vector<std::string> args = {mode, file};
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    EXPECT_EQ(infoCommand(pointers, full, err.file()), 1) << mode;
    EXPECT_EQ(err.take(), "kinetor info: cannot write the output: No space left on device\n") << mode;
    // The stream is only lent to the command. It is closed here after the messages are read, and
    // each mode opens a fresh one so that no error state carries over.
    std::fclose(full);
  }
}

// One byte is the singular case: "1 byte", where two give "2 bytes". --brief reports the fault
// like the full text does, though its own line has no room for it.
TEST(Info, BriefSaysLeftOverBytesAsAFault) {
  TempDir dir;
  const fs::path file = dir.write("TAIL.KX", KxFixture{}.bytes() + "x");
  Result r = info({"--brief", file.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kinetor: " + file.string() + ": 1 byte left over behind what the head announces\n");
}

TEST(Info, UsageErrorsGive64) {
  TempDir dir;
  const std::string file = dir.write("WALK.KX", KxFixture{}.bytes()).string();
  // In turn: no arguments, a mode without a file, an unknown option, and two modes that exclude
  // each other. A usage error prints nothing on stdout, even when a readable file is among the
  // arguments.
  const std::vector<std::vector<std::string>> cases = {{}, {"--json"}, {"--frobnicate", file}, {"--json", "--brief", file}};
  for (const auto& args : cases) {
    Result r = info(args);
    EXPECT_EQ(r.status, cmdline::kExitUsage) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err.rfind("kinetor info: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: kinetor info [OPTION]... FILE.KX...\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  Result help = info({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: kinetor info"), std::string::npos);
  // After "--" a name that looks like an option is a file.
  EXPECT_EQ(info({"--", "--json"}).status, 1);
  // A mode given twice is no conflict.
  EXPECT_EQ(info({"--brief", file, "--brief"}).status, 0);
}

// A sound file and a truncated one in the same run: each gives one object, so a consumer can read
// stdout line by line and need not fall back on stderr for the bad file.
TEST(InfoJson, OneVersionedObjectPerLineWithTheWholeFile) {
  TempDir dir;
  KxFixture kx;
  kx.titleField = test::encodedField("Caf\x82");
  const fs::path good = dir.write("WALK.KX", kx.bytes());
  const fs::path bad = dir.write("BAD.KX", KxFixture{}.bytes().substr(0, 100));
  Result r = info({"--json", good.string(), bad.string()});
  EXPECT_EQ(r.status, 1);
  std::istringstream lines(r.out);
  std::vector<nlohmann::json> objects;
  // Each line is parsed by itself, so an object broken over two lines would make the parser throw
  // and fail the test.
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);

  const nlohmann::json& walk = objects[0];
  EXPECT_EQ(walk["schema"], "kinetor-kx-info/2");
  EXPECT_EQ(walk["file"], good.string());
  EXPECT_EQ(walk["sound"], true);
  EXPECT_EQ(walk["errors"], nlohmann::json::array());
  EXPECT_EQ(walk["size"], 128843);
  EXPECT_EQ(walk["trailingBytes"], 0);
  EXPECT_EQ(walk["head"]["format"], "MEDIUM");
  EXPECT_EQ(walk["head"]["formatByte"], 1);
  EXPECT_EQ(walk["head"]["title"]["text"], "Café");
  // The title comes twice: as readable UTF-8 text and as the decoded bytes in the file's own code
  // page, where é is the single byte 0x82. The outer parentheses keep the preprocessor from
  // splitting the list at its commas.
  EXPECT_EQ(walk["head"]["title"]["bytes"], (nlohmann::json{67, 97, 102, 0x82}));
  EXPECT_EQ(walk["head"]["author"]["text"], "Anna");
  EXPECT_EQ(walk["head"]["screenCount"], 2);
  EXPECT_EQ(walk["head"]["sequenceLength"], 14);
  EXPECT_EQ(walk["head"]["images"], 8);
  EXPECT_EQ(walk["head"]["announcedSize"], 128843);
  // Traced against the script: -1 10 opens a loop run 10 times, 0 to 7 are frames 1 to 8, -2
  // closes it, -3 50 is D50 and -4 is E. The count is stored at the opening word, though the
  // script writes it behind the closing bracket.
  EXPECT_EQ(walk["sequence"]["words"], (nlohmann::json{-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4}));
  // The script is an array with one string for each line, here a single one.
  EXPECT_EQ(walk["sequence"]["script"], (nlohmann::json{"[ 1 2 3 4 5 6 7 8 ]10 D50 E"}));
  EXPECT_EQ(walk["sequence"]["reproducible"], true);

  const nlohmann::json& truncated = objects[1];
  EXPECT_EQ(truncated["sound"], false);
  EXPECT_EQ(truncated["errors"], (nlohmann::json{"truncated: the head announces 128843 bytes, the file has 100"}));
  EXPECT_EQ(truncated["size"], 100);
  // Null and not 0: for a file that ends too early the number of bytes left over has no meaning,
  // and a 0 would read as "size is right". The head is still filled in, since its 47 bytes are all
  // there.
  EXPECT_TRUE(truncated["trailingBytes"].is_null());
  EXPECT_TRUE(truncated["sequence"].is_null());
  EXPECT_EQ(truncated["head"]["screenCount"], 2);
}

TEST(InfoJson, ProblemsCarryTheirWordAndToken) {
  TempDir dir;
  KxFixture kx;
  // Frame 1, then the end of a loop that was never opened. The problem names the word by its
  // index, 1, and repeats the marked token as it stands in the script line.
  kx.sequence = {0, -2};
  Result r = info({"--json", dir.write("STRAY.KX", kx.bytes()).string()});
  auto object = nlohmann::json::parse(r.out);
  EXPECT_EQ(object["sound"], false);
  EXPECT_EQ(object["sequence"]["reproducible"], false);
  EXPECT_EQ(object["sequence"]["script"], (nlohmann::json{"1 ?]"}));
  ASSERT_EQ(object["sequence"]["problems"].size(), 1u);
  EXPECT_EQ(object["sequence"]["problems"][0]["word"], 1);
  EXPECT_EQ(object["sequence"]["problems"][0]["token"], "?]");
}

// The examples as the build draws their screens, compiled here.
TEST(Info, TheCompiledExamplesReadBackAsTheirScripts) {
  const fs::path examples = fs::path(KINETOR_BUILD_DIR) / "examples";
  // The screens are made by a separate build step, so their absence skips the test and does not
  // fail it.
  if (!fs::exists(examples / "WALK1.SCI")) GTEST_SKIP() << "the examples' screens are not drawn yet";
  struct Example {
    const char* name;
    const char* head;
    const char* sequence;
  };
  // Each head and sequence is searched for as a part of the output, so it need not be complete.
  // The TILES text stops after the opening bracket and leaves the rest of the loop unchecked.
  const Example cases[] = {
      {"WALK", "  format      MEDIUM, 4 images a screen\n  title       \"Walking man\"\n",
       "sequence:\n[ 1 2 3 4 5 6 7 8 ]10 D50 E\n"},
      {"CHECKERS", "  format      LARGE, 1 image a screen\n", "sequence:\n[ 1 2 ]20 3 D200 E\n"},
      {"TILES", "  screens     1, images 1 to 16\n", "sequence:\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 [ "},
  };
  TempDir dir;
  // Only sources are copied. The compile writes its .KX beside the script, so working on copies
  // leaves the build directory as it was, and a .KX already lying there cannot pass for a fresh
  // one.
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".SCI" || entry.path().extension() == ".KXS") {
      fs::copy_file(entry.path(), dir / entry.path().filename().string());
    }
  }
  for (const Example& example : cases) {
    const std::string name = example.name;
    ASSERT_EQ(compile(dir / (name + ".KXS")), 0) << name;
    Result r = info({(dir / (name + ".KX")).string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(example.head), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  size "), std::string::npos);
    EXPECT_NE(r.out.find(", as the head announces\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(example.sequence), std::string::npos) << r.out;
    // And back: the exported script compiles into the same file.
    const fs::path out = dir / ("out-" + name);
    // Export gives 0 although the script cannot carry the author field. The bytes match below
    // because compile() passes the same --author both times.
    ASSERT_EQ(exportKx({"--script", (dir / (name + ".KX")).string(), out.string()}).status, 0) << name;
    ASSERT_EQ(compile(out / (name + ".KXS")), 0) << name;
    EXPECT_EQ(TempDir::read(out / (name + ".KX")), TempDir::read(dir / (name + ".KX"))) << name;
  }
}

// ---- export: PNGs read back through libpng

void expectScreen(const Png& image, const std::vector<std::uint8_t>& palette6, int screen, bool eightBit = false) {
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_EQ(image.bitDepth, 8);
  EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(image.palette.size(), 256u);
  for (int i : {0, 1, 63, 128, 255}) {
    // A 6-bit value is scaled to 8 bits with rounding to the nearest: 62 gives (62 * 255 + 31) /
    // 63 = 251, and 63 gives 255. An 8-bit palette is expected unchanged.
    auto scaled = [&](int at) { return eightBit ? palette6[at] : (palette6[at] * 255 + 31) / 63; };
    EXPECT_EQ(image.palette[i].red, scaled(3 * i)) << i;
    EXPECT_EQ(image.palette[i].green, scaled(3 * i + 1)) << i;
    EXPECT_EQ(image.palette[i].blue, scaled(3 * i + 2)) << i;
  }
  ASSERT_EQ(image.pixels.size(), 64000u);
  // Mismatches are counted and checked once, so a wrong picture gives one failure and not up to
  // 64000.
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) wrong += image.pixels[y * 320 + x] != test::fixturePixel(screen, x, y);
  }
  EXPECT_EQ(wrong, 0) << "screen " << screen;
}

TEST(Export, EachScreenBecomesAnIndexedPngWithTheFilesPalette) {
  TempDir dir;
  KxFixture kx;
  const fs::path file = dir.write("WALK.KX", kx.bytes());
  Result r = exportKx({file.string(), (dir / "out").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // File names count screens from 1 with two digits, while expectScreen counts from 0: WALK-01.png
  // holds screen 0.
  EXPECT_EQ(r.out, file.string() + ": wrote WALK-01.png to WALK-02.png into " + (dir / "out").string() + "\n");
  expectScreen(readPng(dir / "out" / "WALK-01.png"), kx.palette, 0);
  expectScreen(readPng(dir / "out" / "WALK-02.png"), kx.palette, 1);
  EXPECT_FALSE(fs::exists(dir / "out" / "WALK-03.png"));
}

TEST(Export, AnEightBitPaletteIsTakenAsItIs) {
  TempDir dir;
  KxFixture kx;
  // This palette has components already in 8 bits. Scaling them a second time would give wrong
  // colours, which the last argument of expectScreen guards against.
  kx.palette = test::fixturePalette(true);
  kx.screenCount = 1;
  Result r = exportKx({dir.write("BRIGHT.KX", kx.bytes()).string(), dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  expectScreen(readPng(dir / "BRIGHT-01.png"), kx.palette, 0, true);
}

TEST(Export, AScreenFileBecomesOnePng) {
  TempDir dir;
  const auto palette = test::fixturePalette();
  // A head with recognisable bytes and the larger last argument must have no effect on the
  // picture, which is compared with that of a plain screen 5.
  const fs::path file = dir.write("PIC.SCI", test::screenFileBytes(palette, 5, "0123456789", 30));
  Result r = exportKx({file.string(), (dir / "out").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  expectScreen(readPng(dir / "out" / "PIC.png"), palette, 5);

  // The least size is 10 bytes of head, 768 of palette and 64000 of pixels, 64778 in all; this
  // file is exactly one byte short.
  const fs::path shortFile = dir.write("SHORT.SCI", test::screenFileBytes(palette, 5).substr(0, 64777));
  Result bad = exportKx({shortFile.string(), (dir / "out").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "kinetor: " + shortFile.string() +
                         ": not a screen file: 64777 bytes, fewer than the 64778 of head, palette and pixels\n");
  // A screen file has no sequence to write a script from, so asking for one counts as a usage
  // error and not as a bad file.
  Result script = exportKx({"--script", file.string(), (dir / "out").string()});
  EXPECT_EQ(script.status, cmdline::kExitUsage);
}

TEST(Export, ThePaletteAsAGimpPalette) {
  TempDir dir;
  Result r = exportKx({"--palette", dir.write("WALK.KX", KxFixture{}.bytes()).string(), (dir / "out").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The first 44 characters are the four header lines and the start of colour 0: its red value
  // right-aligned in three columns, then a space and the padding of the green one.
  std::string gpl = TempDir::read(dir / "out" / "WALK.gpl");
  EXPECT_EQ(gpl.substr(0, 44), "GIMP Palette\nName: WALK\nColumns: 16\n#\n  0   ");
  // Colour 1 is (1, 5, 62) in 6 bits.
  EXPECT_NE(gpl.find("\n  4  20 251\tIndex 1\n"), std::string::npos);
  // Four header lines and one line for each of the 256 colours.
  EXPECT_EQ(lineCount(gpl), 4 + 256);

  // Without screens the file has no palette either, so it is sound but there is nothing to export
  // and the status is 1.
  KxFixture empty;
  empty.screenCount = 0;
  empty.sequence = {};
  Result none = exportKx({"--palette", dir.write("EMPTY.KX", empty.bytes()).string(), (dir / "out").string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no palette"), std::string::npos);
}

TEST(Export, BadInputAndBadDirectoriesAreOneLineErrors) {
  TempDir dir;
  const std::string good = dir.write("WALK.KX", KxFixture{}.bytes()).string();
  const fs::path aFile = dir.write("plain.txt", "x");
  // A directory stands where the first PNG should go. A rename cannot replace it, so the export
  // has to notice before it puts anything in place.
  dir.makeDirectory("taken/WALK-01.png");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Only the last part of the folder's path is created: "a/b" fails because "a" is missing. A
  // plain file in the folder's place and a plain file as its parent give different messages.
  const Case cases[] = {
      {{dir.write("BAD.KX", "\x02\x01").string(), (dir / "o1").string()},
       "not a KX file: 2 bytes, shorter than the 47-byte head"},
      {{(dir / "NONE.KX").string(), (dir / "o2").string()}, "No such file or directory"},
      {{good, aFile.string()}, "not a directory"},
      {{good, (dir / "a" / "b").string()}, "cannot create the directory: No such file or directory"},
      {{good, (aFile / "sub").string()}, "cannot create the directory: Not a directory"},
      {{good, (dir / "taken").string()}, "taken/WALK-01.png: is a directory; nothing written"},
  };
  for (const Case& c : cases) {
    Result r = exportKx(c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The input is checked before the folder is created, so a bad file leaves no empty folder
  // behind.
  EXPECT_FALSE(fs::exists(dir / "o1"));
  // Export needs at least one input and a folder; a lone operand could be either. "-" is refused
  // as the folder, and these usage errors are told apart from the failures above by their status.
  EXPECT_EQ(exportKx({good}).status, cmdline::kExitUsage);
  EXPECT_EQ(exportKx({good, "-"}).status, cmdline::kExitUsage);
  EXPECT_EQ(exportKx({"--png", good, "a"}).status, cmdline::kExitUsage);
}

TEST(Export, NeverChangesTheInputNorAScriptOfTheAuthors) {
  TempDir dir;
  const std::string bytes = KxFixture{}.bytes();
  const fs::path file = dir.write("WALK.KX", bytes);
  ::chmod(file.c_str(), 0444);
  // A process running as root can write in spite of the read-only mode, so the content and the
  // modification time are compared as well.
  const auto before = fs::last_write_time(file);
  // Exporting into the file's own directory, where its script stands.
  dir.write("WALK.KXS", "> the author's own script\nWalking man\nMEDIUM\nA\nB\n.\n.\n");
  // The script already there differs from the one export would write. That refusal has to come
  // before any other output: neither a PNG nor a screen file may appear.
  Result r = exportKx({"--script", file.string(), dir.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("WALK.KXS: exists with other content and is not replaced; nothing written"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "WALK-01.png"));
  EXPECT_FALSE(fs::exists(dir / "WALK01.SCI"));
  EXPECT_EQ(TempDir::read(file), bytes);
  EXPECT_EQ(fs::last_write_time(file), before);
  // The same export again over its own earlier output is fine.
  const fs::path out = dir / "out";
  EXPECT_EQ(exportKx({"--script", file.string(), out.string()}).status, 0);
  // The second run finds a script with exactly the content it would write, which counts as no
  // conflict.
  EXPECT_EQ(exportKx({"--script", file.string(), out.string()}).status, 0);
  EXPECT_EQ(TempDir::read(file), bytes);
}

// Lists every entry by name, temporaries included, so a comparison with an exact list also shows
// that nothing extra was left. Sorted because a directory is read in no particular order. Throws
// if the directory does not exist.
std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each input in turn, the last operand the folder; one that fails does not
// stop the others, and --quiet keeps stdout empty.
TEST(Export, SeveralFilesIntoOneFolder) {
  TempDir dir;
  const std::string walk = dir.write("WALK.KX", KxFixture{}.bytes()).string();
  const std::string sky = dir.write("SKY.SCI", test::screenFileBytes(KxFixture{}.palette, 3)).string();
  const fs::path out = dir / "out";
  // The missing file stands between two good ones, so both what was done before it and what comes
  // after are checked. Messages follow the order of the operands.
  Result r = exportKx({walk, (dir / "NONE.KX").string(), sky, out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kinetor: " + (dir / "NONE.KX").string() + ": No such file or directory\n");
  EXPECT_EQ(r.out, walk + ": wrote WALK-01.png to WALK-02.png into " + out.string() + "\n" + sky +
                       ": wrote SKY.png into " + out.string() + "\n");
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"SKY.png", "WALK-01.png", "WALK-02.png"}));
  Result quiet = exportKx({"-q", walk, sky, out.string()});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// A disk that fills part-way through a file's outputs: none of them is put in
// place, and what stood there before stays as it was.
TEST(Export, AFailurePartWayLeavesEveryFileAsItWas) {
  TempDir dir;
  // Declared after dir and so destroyed before it: the disk goes away before the folder it is
  // mounted on is removed.
  test::SmallDisk disk(dir / "disk", "96k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
  KxFixture kx;
  kx.screenCount = 3;
  // The pixel strings must match screenCount in number and hold 64000 bytes each; they are filled
  // with noise below.
  kx.screenPixels.assign(3, std::string(64000, '\0'));
  const fs::path out = dir / "disk";
  // Written after the mount, so it lies on the small disk itself. It has the name of the first
  // PNG, which shows whether that one was put in place before the second failed.
  const fs::path old = dir.write("disk/NOISY-01.png", "an older image");
  // Incompressible screens make PNGs of about 64 KB each: the second cannot fit.
  std::mt19937 random(7);
  for (std::string& pixels : kx.screenPixels) {
    for (char& c : pixels) c = static_cast<char>(random());
  }
  // The input lies outside the small disk and takes none of its space.
  const std::string noisy = dir.write("NOISY.KX", kx.bytes()).string();
  Result r = exportKx({noisy, out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
  // The exact list rules out leftover temporaries too, not just finished PNGs.
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"NOISY-01.png"});
  EXPECT_EQ(TempDir::read(old), "an older image");
}

// Killed at any moment, export leaves whole files or none: never a part.
TEST(Export, AKilledExportLeavesNoPartialFile) {
  TempDir dir;
  KxFixture kx;
  // The largest number of screens allowed, to give the export enough work for a signal to hit it
  // midway. Values below 7 keep the pixels compressible but not uniform.
  kx.screenCount = 22;
  kx.screenPixels.assign(22, std::string());
  std::mt19937 random(3);
  for (std::string& pixels : kx.screenPixels) {
    pixels.resize(64000);
    for (char& c : pixels) c = static_cast<char>(random() % 7);
  }
  const std::string input = dir.write("BIG.KX", kx.bytes()).string();
  // The delay grows by 2 ms a round, from 0 to 46 ms, so the signals fall at different stages,
  // from before the program has started to well into its writing. Even rounds send SIGTERM, which
  // a program can handle, odd ones SIGKILL, which it cannot.
  for (int round = 0; round < 24; ++round) {
    const fs::path out = dir / ("out" + std::to_string(round));
    // Created here because an export killed early would not have made it, and namesIn needs it to
    // exist.
    fs::create_directory(out);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The argument list of execl must end in a null pointer of pointer type, hence the cast. The
      // _exit behind it is reached only if the exec fails, and it keeps the child from running the
      // rest of the test program.
      execl(KINETOR_BINARY, KINETOR_BINARY, "export", "-q", "--script", "--palette", input.c_str(), out.c_str(),
            static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A failed fork gives -1, and kill with -1 would signal every process this user may signal.
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(2000 * round));
    ::kill(pid, round % 2 ? SIGKILL : SIGTERM);
    // The child is waited for before the folder is read, so nothing changes during the checks.
    // Until then its process number stays reserved, so a kill that comes after its end hits no
    // other process. The status is not checked: finished and killed are both fine here.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // What is there is exactly what a whole export writes there.
    for (const std::string& name : namesIn(out)) {
      // After SIGKILL no clean-up code runs, so a named temporary would still be lying here.
      ASSERT_EQ(name.find(".kinetor-"), std::string::npos) << "a temporary left: " << name;
      if (name.ends_with(".SCI")) {
        // A whole screen file has exactly this size; a partial one would be shorter.
        EXPECT_EQ(fs::file_size(out / name), 64778u) << name;
      }
      if (name.ends_with(".png")) {
        const std::string png = TempDir::read(out / name);
        // A PNG ends with the IEND chunk: 4 bytes of length, 4 of type, 4 of checksum. The type
        // therefore starts 8 bytes from the end. A file shorter than that makes substr throw,
        // which fails the test too.
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name;
      }
    }
  }
}

// Two exports at once, the real binary: the status and stderr of each.
std::vector<std::pair<int, std::string>> exportTwiceAtOnce(const fs::path& dir, const std::vector<std::string>& first,
                                                           const std::vector<std::string>& second) {
  // Results come in the order of the arguments, first before second, whichever export ends sooner.
  std::vector<std::pair<int, std::string>> results;
  std::vector<std::pair<pid_t, fs::path>> started;
  // Both children are started before either is waited for; waiting inside this loop would run them
  // one after the other and there would be no race.
  for (const std::vector<std::string>* args : {&first, &second}) {
    // The number of children started so far gives err0 and err1, so the two never write into the
    // same file. A later call truncates and reuses them.
    const fs::path err = dir / ("err" + std::to_string(started.size()));
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<std::string> words = {KINETOR_BINARY, "export", "-q"};
      words.insert(words.end(), args->begin(), args->end());
      std::vector<char*> argv;
      // Pointers are taken only once all words are in place, since adding a word could move the
      // strings. execv also needs the null pointer at the end.
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      // Redirected in the child alone; the program started by execv inherits it. Codes 126 and 127
      // tell a failed redirection and a failed exec from the export's own status.
      if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
      execv(KINETOR_BINARY, argv.data());
      ::_exit(127);
    }
    started.emplace_back(pid, err);
  }
  for (const auto& [pid, err] : started) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a child ended by a signal, which has no exit status, so it can never pass for
    // a success.
    results.emplace_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1, TempDir::read(err));
  }
  return results;
}

// A folder the other export made meanwhile is the folder asked for; frames
// the other put in place meanwhile are replaced, as a later run would.
TEST(Export, TwoAtOnceIntoOneFolderBothSucceed) {
  TempDir dir;
  const std::string x = dir.write("X.KX", KxFixture{}.bytes()).string();
  const std::string y = dir.write("Y.KX", KxFixture{}.bytes()).string();
  const fs::path out = dir / "o3";
  // Whether the two collide depends on timing, so the race is repeated. The folder is removed
  // before each round, so both exports find it missing and may both try to create it.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(out);
    for (const auto& [status, err] : exportTwiceAtOnce(dir.path(), {x, out.string()}, {y, out.string()})) {
      EXPECT_EQ(status, 0) << err;
    }
    // Different inputs give different names, so both sets have to be complete.
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"X-01.png", "X-02.png", "Y-01.png", "Y-02.png"}));
  }
  // Both exports now write the same names from the same input. Even rounds start without the
  // folder, odd rounds over the frames of the round before, so creating and replacing are each put
  // to the race.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("--frames round " + std::to_string(round));
    if (round % 2 == 0) fs::remove_all(out);
    for (const auto& [status, err] :
         exportTwiceAtOnce(dir.path(), {"--frames", x, out.string()}, {"--frames", x, out.string()})) {
      EXPECT_EQ(status, 0) << err;
    }
    for (const std::string& name : namesIn(out)) {
      EXPECT_EQ(name.find(".kinetor-"), std::string::npos) << "a temporary left: " << name;
    }
  }
}

// ---- export --script: what makes the same file again

TEST(ExportScript, WritesTheScriptAndScreenFilesThatCompileToTheSameBytes) {
  TempDir dir;
  const std::string bytes = KxFixture{}.bytes();
  const fs::path file = dir.write("walk.kx", bytes);
  const fs::path out = dir / "out";
  Result r = exportKx({"--script", file.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The lower-case input gives upper-case DOS names. The comment with the original name stands
  // behind the closing "." of the sequence, so it changes nothing in the compiled file.
  EXPECT_EQ(TempDir::read(out / "WALK.KXS"),
            "Walking man\nMEDIUM\nWALK01\nWALK02\n.\n[ 1 2 3 4 5 6 7 8 ]10 D50 E\n.\n"
            "> made by kinetor export from walk.kx\n");
  // WALK02 is the second screen, number 1 in the fixture. The screen file is rebuilt with the head
  // that screenFileBytes uses by default.
  const std::string screen = TempDir::read(out / "WALK02.SCI");
  EXPECT_EQ(screen, test::screenFileBytes(KxFixture{}.palette, 1));
  ASSERT_EQ(compile(out / "WALK.KXS"), 0);
  EXPECT_EQ(TempDir::read(out / "WALK.KX"), bytes);
}

// The names export writes, read off the disk and out of the script: 8.3
// names whatever the length of the file's stem.
TEST(ExportScript, ScreenNamesAreDosNamesMadeFromTheFileName) {
  struct Case {
    std::string file;
    std::string script;
    std::string screen1, screen2;
  };
  // The stem is put in upper case, characters unfit for a DOS name become "_", and the result is
  // cut to 8 characters for the script or to 6 before the two digits of a screen. "my walk.v2"
  // becomes MY_WALK_V2, then MY_WALK_ and MY_WAL01. The é is two bytes in UTF-8 and gives two
  // underscores.
  const Case cases[] = {
      {"walk.kx", "WALK.KXS", "WALK01", "WALK02"},
      {"walking.kx", "WALKING.KXS", "WALKIN01", "WALKIN02"},
      {"animation.kx", "ANIMATIO.KXS", "ANIMAT01", "ANIMAT02"},
      {"my walk.v2.kx", "MY_WALK_.KXS", "MY_WAL01", "MY_WAL02"},
      {"caf\xc3\xa9.kx", "CAF__.KXS", "CAF__01", "CAF__02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh directory for each case, so the list of files holds only what this case wrote.
    TempDir dir;
    const fs::path out = dir / "out";
    Result r = exportKx({"--script", dir.write(c.file, KxFixture{}.bytes()).string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) {
      // --script writes the PNGs as well; their names do not follow the DOS rule and are left out.
      if (entry.path().extension() != ".png") written.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected = {c.script, c.screen1 + ".SCI", c.screen2 + ".SCI"};
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    const std::string script = TempDir::read(out / c.script);
    // The names inside the script must be the ones on the disk, or the compile would not find its
    // screens.
    EXPECT_NE(script.find("\nMEDIUM\n" + c.screen1 + "\n" + c.screen2 + "\n.\n"), std::string::npos) << script;
  }
  EXPECT_EQ(media::dosBaseName("", 8), "KX") << "a stem with nothing to keep";
}

// A title field to export. `why` is a piece of the expected message and stays empty when the title
// can be reproduced.
struct TitleCase {
  const char* name;
  std::string field;  // as stored in the head
  bool reproducible;
  const char* why;
};

TEST(ExportScript, TitlesThatCannotRoundTripAreSaidSo) {
  // Pads a hand-made field with zero bytes to the 20 bytes it has in the head, so the fields
  // behind it stay at their offsets.
  auto raw = [](std::string field) {
    field.resize(20, '\0');
    return field;
  };
  // The explicit lengths keep the zero bytes inside the literals, which would otherwise end there.
  // The two hand-made fields differ in where the strange bytes begin: behind the two encoded
  // letters, or behind the third encoded byte that ends the title. Only the second kind is lost in
  // a script.
  const TitleCase cases[] = {
      {"plain", test::encodedField("Walking man"), true, ""},
      {"empty", test::encodedField(""), true, ""},
      {"twenty characters", test::encodedField("ABCDEFGHIJKLMNOPQRST"), true, ""},
      {"high bytes and tab", test::encodedField("\x82t\xe9\t!"), true, ""},
      // A 0xFF in the title ends the encoding: the bytes behind it stay as they are.
      {"0xFF inside", raw(test::encodedField("AB").substr(0, 2) + std::string("\0CD", 3)), true, ""},
      {"carriage return", test::encodedField("A\rB"), false, "carriage return"},
      {"line feed", test::encodedField("A\nB"), false, "line feed"},
      {"Ctrl-Z", test::encodedField("A\x1A"), false, "Ctrl-Z"},
      {"comment mark", test::encodedField(">title"), false, "begins with '>'"},
      {"bytes behind the end", raw(test::encodedField("AB").substr(0, 3) + std::string("C\0D", 3)), false, "behind its end"},
  };
  for (const TitleCase& c : cases) {
    TempDir dir;
    KxFixture kx;
    kx.titleField = c.field;
    kx.screenCount = 1;
    kx.sequence = {0};
    const std::string bytes = kx.bytes();
    Result r = exportKx({"--script", dir.write("T.KX", bytes).string(), (dir / "out").string()});
    // The script is written even when it cannot make the same file again. The status and the
    // message tell of the loss; the output itself is not withheld.
    ASSERT_TRUE(fs::exists(dir / "out" / "T.KXS")) << c.name;
    if (c.reproducible) {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
      ASSERT_EQ(compile(dir / "out" / "T.KXS"), 0) << c.name;
      // The whole files are compared, so bytes of the field behind the visible title count as
      // well.
      EXPECT_EQ(TempDir::read(dir / "out" / "T.KX"), bytes) << c.name;
    } else {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_NE(r.err.find("the script cannot make this file again"), std::string::npos) << c.name;
      EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << ": " << r.err;
    }
  }
}

// The author field is no part of a script: export names the --author that
// gives it back, or says that none can.
TEST(ExportScript, TheAuthorFieldIsSaid) {
  struct Case {
    const char* name;
    std::string field;
    int status;
    std::string said;  // the whole of stderr after "kinetor: FILE: "
  };
  // In the third case the name is quoted for a shell: the quote inside it becomes '\'' and the
  // code page's 0x82 is shown as é. The fourth field is 5 encoded bytes, one stray byte and 14
  // zeros, 20 in all. A field that some --author can give back is only a warning with status 0;
  // one that none can is a failure.
  const Case cases[] = {
      {"none", test::encodedField(""), 0, ""},
      {"a name", test::encodedField("Anna"), 0,
       "warning: the script does not carry the author field; compile it with --author 'Anna' to make the same "
       "file\n"},
      {"a quote and a letter of the code page", test::encodedField("O'N\x82il"), 0,
       "warning: the script does not carry the author field; compile it with --author 'O'\\''N\u00E9il' to make "
       "the same file\n"},
      {"bytes behind its end", test::encodedField("Anna").substr(0, 5) + std::string("\x01", 1) + std::string(14, '\0'), 1,
       "the script cannot make this file again: the author field holds bytes behind its end that no --author "
       "leaves there\n"},
      {"a control character", test::encodedField("A\tB"), 1,
       "the script cannot make this file again: the author field holds control characters, which no --author "
       "gives\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    KxFixture kx;
    kx.authorField = c.field;
    const std::string file = dir.write("A.KX", kx.bytes()).string();
    Result r = exportKx({"-q", "--script", file, (dir / "out").string()});
    EXPECT_EQ(r.status, c.status) << c.name;
    // -q silences stdout but not these warnings, and stderr is compared as a whole so that nothing
    // else slips in.
    EXPECT_EQ(r.err, c.said.empty() ? "" : "kinetor: " + file + ": " + c.said) << c.name;
  }
}

// An existing file at the script's name is compared by size first: a huge
// one (sparse here) is refused without being read.
TEST(ExportScript, AHugeFileAtTheScriptsNameIsNotRead) {
  TempDir dir;
  const std::string file = dir.write("WALK.KX", KxFixture{}.bytes()).string();
  const fs::path huge = dir.write("out/WALK.KXS", "");
  // Ten gibibytes. The shift is done in uintmax_t because 10 << 30 does not fit an int.
  fs::resize_file(huge, std::uintmax_t{10} << 30);
  Result r = exportKx({"--script", file, (dir / "out").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("WALK.KXS: exists with other content and is not replaced; nothing written"), std::string::npos)
      << r.err;
  // The refusal leaves only the file that was there: no screen files, no PNGs.
  EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"WALK.KXS"});
}

TEST(ExportScript, ASequenceNoScriptGivesIsMarkedAndSaidSo) {
  TempDir dir;
  KxFixture kx;
  // Frame 1, a D of 9000, frame 2. The D and its number are two words but count as one problem,
  // named after the first of them.
  kx.sequence = {0, -3, 9000, 1};
  Result r = exportKx({"--script", dir.write("D.KX", kx.bytes()).string(), (dir / "out").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the sequence holds 1 word no script can produce, marked with ?"), std::string::npos) << r.err;
  const std::string script = TempDir::read(dir / "out" / "D.KXS");
  // The mark is inside the token, and a comment line under the sequence line repeats the reason
  // given by info.
  EXPECT_NE(script.find("\n.\n1 ?D9000 2\n> word 1: ?D9000  a D number of 9000, outside 1 to 6500\n.\n"),
            std::string::npos)
      << script;
  // The marker makes the compile fail instead of giving other words.
  EXPECT_NE(compile(dir / "out" / "D.KXS"), 0);
  // A compile that fails leaves no output behind.
  EXPECT_FALSE(fs::exists(dir / "out" / "D.KX"));
}

// A random sound script of `screens` screens, its screen files from seeds.
struct GeneratedScript {
  std::string title;
  std::string format;
  int screens;
  std::vector<std::string> sequence;
};

GeneratedScript generateScript(std::mt19937& rng) {
  // Gives 0 to n - 1 and needs n above 0. Plain remainders of mt19937 give the same scripts with
  // any standard library, which the library's distributions do not promise.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kFormats[] = {"LARGE", "MEDIUM", "SMALL"};
  // Images on one screen, in the same order as kFormats.
  static const int kImages[] = {1, 4, 16};
  GeneratedScript g;
  int format = pick(3);
  g.format = kFormats[format];
  g.screens = pick(4);
  // Up to 25 characters, more than the 20 the title field holds, so overlong titles are among the
  // cases; 0 gives an empty title line. The characters run from 0x20 to 0xFF, apart from 0x7F and
  // a ">" at the start, which would make the line a comment.
  for (int i = pick(26); i > 0; --i) {
    char c = static_cast<char>(0x20 + pick(0xE0));
    if (c == 0x7F || (g.title.empty() && c == '>')) c = 'x';
    g.title += c;
  }
  // At most 3 screens of 16 images, 48 frames. It is 0 without screens, and then no frame number
  // may be written and pick must not be called with it.
  const int frames = g.screens * kImages[format];
  bool loopOpen = false;
  std::string line;
  for (int t = pick(60); t > 0; --t) {
    std::string token;
    // Four of the seven values give a frame. The brackets alternate through loopOpen, so loops
    // never nest or close unopened, but the last one may stay open. Counts reach 65535, the most a
    // 16-bit word holds, and D numbers stay within 1 to 6500.
    switch (pick(7)) {
      case 0: token = loopOpen ? "]" + std::to_string(1 + pick(65535)) : "["; loopOpen = !loopOpen; break;
      case 1: token = "D" + std::to_string(1 + pick(6500)); break;
      case 2: token = "E"; break;
      default: token = frames ? std::to_string(1 + pick(frames)) : "E"; break;
    }
    line += (line.empty() ? "" : " ") + token;
    // Breaks the sequence at random places, since a script may spread it over several lines.
    if (pick(5) == 0) {
      g.sequence.push_back(line);
      line.clear();
    }
  }
  // Added even when empty, so a sequence has at least one line and blank lines are covered as
  // well.
  g.sequence.push_back(line);
  return g;
}

TEST(ExportScript, CompileExportCompileGivesTheSameBytesForGeneratedScripts) {
  std::mt19937 rng(5);
  // The seed is fixed, so a failing round comes back with the same script; the messages carry the
  // round and the script text.
  for (int round = 0; round < 40; ++round) {
    GeneratedScript g = generateScript(rng);
    TempDir dir;
    std::string script = "> round " + std::to_string(round) + "\n" + g.title + "\n" + g.format + "\n";
    for (int s = 0; s < g.screens; ++s) {
      const std::string name = "S" + std::to_string(s);
      // Odd rounds use the 8-bit palette, even ones the 6-bit one, the same for all screens of a
      // script. The 10 head bytes differ from screen to screen; a KX file keeps only the 64000
      // pixels of each, so they must not affect the comparison.
      dir.write(name + ".SCI", test::screenFileBytes(test::fixturePalette(round % 2 == 1), round + s,
                                                     std::string(10, static_cast<char>('a' + s))));
      script += name + "\n";
    }
    script += ".\n";
    for (const std::string& line : g.sequence) script += line + "\n";
    script += ".\n";
    const fs::path source = dir.write("ANIM.KXS", script);
    ASSERT_EQ(compile(source), 0) << "round " << round << ":\n" << script;
    const std::string original = TempDir::read(dir / "ANIM.KX");

    Result r = exportKx({"--script", (dir / "ANIM.KX").string(), (dir / "out").string()});
    // Status 0 also says that export found nothing it could not reproduce in a file compiled from
    // a sound script.
    ASSERT_EQ(r.status, 0) << "round " << round << ": " << r.err;
    ASSERT_EQ(compile(dir / "out" / "ANIM.KXS"), 0) << "round " << round << ":\n"
                                                    << TempDir::read(dir / "out" / "ANIM.KXS");
    EXPECT_EQ(TempDir::read(dir / "out" / "ANIM.KX"), original) << "round " << round << ":\n" << script;
  }
}

}  // namespace
}  // namespace kinetor::cli

namespace kinetor::cli {
namespace {

// A KX file named in another letter case is found as compile finds a
// script; a script named where a KX file belongs says how to make one,
// except to play, which compiles it.
TEST(KxCommands, FindAFileAsCompileDoesAndTellAScriptFromAKxFile) {
  // Runs the real program inside the directory, so the names are relative as a user would type
  // them, and the search for another letter case happens in the working directory.
  TempDir dir;
  dir.write("SQ.KX", KxFixture{}.bytes());
  dir.write("WALK.KXS", "Walking man\r\nMEDIUM\r\nWALK1\r\n.\r\n1 E\r\n.\r\n");
  // The advice uses the names as given, so it can be typed as it stands.
  const std::string kScript = "WALK.KXS: is a script, not a KX file: kinetor compile WALK.KXS makes WALK.KX from it\n";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole of stderr
  };
  // The rows share one directory and run in order: the second creates "out" and the third writes
  // its GIF there. The refusals come before any output.
  const Row rows[] = {
      {{"info", "--brief", "sq.kx"}, 0, ""},
      {{"export", "sq.kx", "out"}, 0, ""},
      {{"export", "--gif", "-q", "sq.kx", "out"}, 0, ""},
      {{"info", "nothing.kx"}, 1, "kinetor: nothing.kx: No such file or directory\n"},
      {{"info", "WALK.KXS"}, 1, "kinetor: " + kScript},
      {{"export", "WALK.KXS", "out"}, 1, "kinetor: " + kScript},
      {{"export", "--gif", "WALK.KXS", "out"}, 1, "kinetor: " + kScript},
      // play compiles a script in memory, and fails as compile would.
      {{"play", "--frame", "1", "WALK.KXS"}, 4,
       "WALK.KXS:3:1: error: IMAGES READING ERROR: WALK1.SCI: missing\n    3 | WALK1\n      | ^~~~~\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {KINETOR_BINARY};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const test::ProgramRun run = test::runProgram(argv, dir.path());
    EXPECT_EQ(run.status, row.status) << row.args[1] << " " << row.args.back() << ": " << run.err;
    EXPECT_EQ(run.err, row.err) << row.args[1] << " " << row.args.back();
  }
  // The outputs are named after the file found on the disk, SQ, although the command line said
  // sq.kx.
  EXPECT_TRUE(fs::exists(dir / "out" / "SQ-01.png"));
  EXPECT_TRUE(fs::exists(dir / "out" / "SQ.gif"));
}

}  // namespace
}  // namespace kinetor::cli
