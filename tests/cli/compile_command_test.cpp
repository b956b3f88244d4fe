// `kinetor compile` as a Makefile uses it: the real binary on scripts and
// screen files generated in a temporary directory.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/compile_command.h"
#include "cmdline/diagnostic_printer.h"
#include "platform/posix/posix_dos.h"
#include "support/program_run.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The later tests fix the layout: 10 bytes, then a palette of 768, then 64000 bytes of pixels from
// offset 778 on, so 10 + 768 + 64000 = 64778. One byte less is a reading error, as the
// ScreenFileTooShort row shows.
constexpr std::size_t kScreenFileSize = 64778;
// The bytes in front of the palette of a KX file. The tests read the format at byte 1, the title
// from 2, the author from 22, the number of screens at 42 and the number of words at 43. With a
// palette of 768 bytes the first screen therefore starts at 815.
constexpr std::size_t kHeadSize = 47;

using Result = test::ProgramRun;

// The variables that steer the command; the child starts with all of them
// unset, then takes `env` (a value of nullopt leaves the variable unset).
constexpr const char* kSteering[] = {"LC_ALL", "LC_MESSAGES", "LANG", "NO_COLOR", "KINETOR_AUTHOR"};
using Environment = std::map<std::string, std::optional<std::string>>;

// `program` empty: args is the whole command line.
Result runKinetor(const std::vector<std::string>& args, const fs::path& cwd, const Environment& env = {},
                  const std::string& program = KINETOR_BINARY) {
  // The binary goes first and the arguments follow in their order. With an empty `program` nothing
  // is put in front, so a caller can start /bin/sh and let the shell start the binary.
  std::vector<std::string> argv;
  if (!program.empty()) argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  // The callback prepares the environment for the program. It captures by reference, so `env` has
  // to live until the run is over, which it does because the result is handed back only then.
  return test::runProgram(std::move(argv), cwd, [&] {
    // All are cleared before any is set, so the locale, NO_COLOR or author of whoever runs the
    // tests cannot change the expected texts. A new variable that steers the command must join
    // kSteering, or results will differ from machine to machine.
    for (const char* name : kSteering) ::unsetenv(name);
    for (const auto& [name, value] : env) {
      // An empty string is set as an empty variable, which is not the same as leaving it unset:
      // the EmptyLcAllIgnored row depends on that difference.
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
    return true;
  });
}

// A screen file whose every byte depends on `seed`, so screens and palettes
// can be told apart in the KX file.
std::string screenBytes(int seed, std::size_t size = kScreenFileSize) {
  // The size can be given smaller to make a file that is too short; the bytes that remain are the
  // same as in the full file.
  std::string bytes(size, '\0');
  // Neighbouring seeds differ by 17 in the sum, so after the shift the byte differs by 2 or 3 at
  // every position: byte 0 is 17 >> 3 = 2 for seed 1 and 34 >> 3 = 4 for seed 2. The cast keeps
  // the low eight bits. The same seed gives the same palette, so screens that must not raise the
  // palette warning share one.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 17) >> 3);
  return bytes;
}

// Joins lines with the given line end, the last one included.
std::string script(const std::vector<std::string>& lines, std::string_view lineEnd = "\n") {
  std::string text;
  // A script without its closing "." stays without it; nothing is added here beyond the line ends,
  // which the rows for a missing end line need.
  for (const std::string& line : lines) text += line + std::string(lineEnd);
  return text;
}

// Splits at line feeds only, so a carriage return that slipped into a message stays in its line
// and fails the comparison. A last line feed adds no empty entry: "a\nb\n" and "a\nb" both give
// two lines, and empty text gives none, which is how an empty list of expected lines means
// silence.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further line feed the rest of the text is the last line; the loop must then stop,
    // as there is no position behind it to go on from.
    result.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

// The expected length of a KX file. The palette is there only when there is at least one screen,
// so no screens and one word make 47 + 2 = 49 bytes, while one screen and one word make 47 + 768 +
// 64000 + 2 = 64817. With no words it gives the offset at which the words start.
std::size_t kxSize(int screens, int words) {
  return kHeadSize + (screens > 0 ? kx::kPaletteSize + kx::kScreenSize * static_cast<std::size_t>(screens) : 0) +
         2 * static_cast<std::size_t>(words);
}

// Low byte first: the bytes 0E 00 are 14. Both go through unsigned char, since a plain char may be
// signed and 0xFE would then fill the upper bits with ones. The caller checks the size first, as
// both bytes must lie within the string.
std::uint16_t word(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// ---------------------------------------------------------------- faults

struct FaultCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> script;   // lines, without line ends
  std::vector<std::string> screens;  // screen files written beside it, full size but the last
  // The exit status of the process, which differs by kind of fault: 4 for images, 6 for the title,
  // 8 for the format, 10 and 11 for the sequence.
  int status;
  std::vector<std::string> stderrLines;  // exactly, for A.KXS
  // The default lets the rows leave it out. The rows for short files give 64777, and only the last
  // name in `screens` gets that size, so the screens before it stay sound.
  std::size_t lastScreenSize = kScreenFileSize;  // of the last screen file
};

// Lines and columns count from 1, comment lines included, and a tab is one column: in "\t1 2 3 99"
// the 99 starts at column 8. The caret line repeats the tab so that the caret lands under the word
// at any tab width. For the very long line the column stays the true one, 20001, while the quote
// keeps only a stretch of 191 characters ending with the word, and the caret is placed by that
// stretch. A hint comes last, as a note at the same place.
const FaultCase kFaults[] = {
    {"FrameBeyondLimit",
     {"T", "MEDIUM", "P", ".", "1 2 9", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:5: error: INVALID SEQUENCE: 9: frame beyond the limit of 4", "    5 | 1 2 9", "      |     ^",
      "A.KXS:5:5: note: frames go from 1 to 4: one screen file is listed, and MEDIUM puts 4 on a screen"}},
    {"FrameBeyondTheImagesOfSeveralScreens",
     {"T", "SMALL", "P", "P", ".", "33", "."},
     {"P.SCI"},
     11,
     {"A.KXS:6:1: error: INVALID SEQUENCE: 33: frame beyond the limit of 32", "    6 | 33", "      | ^~",
      "A.KXS:6:1: note: frames go from 1 to 32: 2 screen files are listed, and SMALL puts 16 on a screen"}},
    {"LowerCaseCommands",
     {"T", "LARGE", "P", ".", "1 d20 E", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:3: error: INVALID SEQUENCE: d20: not a frame number or command", "    5 | 1 d20 E", "      |   ^~~",
      "A.KXS:5:3: note: commands are capital letters: E, D"}},
    {"DelayWithABlank",
     {"T", "LARGE", "P", ".", "1 D 30", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:3: error: INVALID SEQUENCE: D: delay must be 1 to 6500", "    5 | 1 D 30", "      |   ^",
      "A.KXS:5:3: note: write D30"}},
    {"LoopCountWithABlank",
     {"T", "LARGE", "P", ".", "[ 1 ] +2", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:5: error: INVALID SEQUENCE: ]: a loop end needs its count, ]1 to ]65535", "    5 | [ 1 ] +2",
      "      |     ^", "A.KXS:5:5: note: write ]+2"}},
    {"NotANumberBehindTheBlankHasNoHint",
     {"T", "LARGE", "P", ".", "D E", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:1: error: INVALID SEQUENCE: D: delay must be 1 to 6500", "    5 | D E", "      | ^"}},
    {"CaretUnderTabbedLine",
     {"T", "MEDIUM", "P", ".", "\t1 2 3 99", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:8: error: INVALID SEQUENCE: 99: frame beyond the limit of 4", "    5 | \t1 2 3 99", "      | \t      ^~",
      "A.KXS:5:8: note: frames go from 1 to 4: one screen file is listed, and MEDIUM puts 4 on a screen"}},
    {"LoopAlreadyOpen",
     {"> loops do not nest", "T", "LARGE", "P", ".", "[ 1", "[ 1 ]2", "."},
     {"P.SCI"},
     11,
     {"A.KXS:7:1: error: INVALID SEQUENCE: [: a loop is already open", "    7 | [ 1 ]2", "      | ^"}},
    {"DelayOutOfRange",
     {"T", "LARGE", "P", ".", "1 D0", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:3: error: INVALID SEQUENCE: D0: delay must be 1 to 6500", "    5 | 1 D0", "      |   ^~"}},
    {"BadFormat",
     {"T", "MEDUIM", "P", ".", "1", "."},
     {"P.SCI"},
     8,
     {"A.KXS:2:1: error: INVALID FORMAT: MEDUIM: not LARGE, MEDIUM or SMALL", "    2 | MEDUIM", "      | ^~~~~~"}},
    {"MissingScreenFile",
     {"T", "MEDIUM", "P", "Q", ".", "1", "."},
     {"P.SCI"},
     4,
     {"A.KXS:4:1: error: IMAGES READING ERROR: Q.SCI: missing", "    4 | Q", "      | ^"}},
    {"ScreenFileNamedWithItsExtension",
     {"T", "MEDIUM", "P.sci", ".", "1", "."},
     {"P.SCI"},
     4,
     {"A.KXS:3:1: error: IMAGES READING ERROR: P.sci.SCI: missing", "    3 | P.sci", "      | ^~~~~",
      "A.KXS:3:1: note: write the name without .SCI"}},
    {"ScreenFileTooShort",
     {"T", "MEDIUM", "P", "SHORTSCR", ".", "1", "."},
     {"P.SCI", "SHORTSCR.SCI"},
     4,
     {"A.KXS:4:1: error: IMAGES READING ERROR: SHORTSCR.SCI: 64777 bytes long, needs 64778", "    4 | SHORTSCR",
      "      | ^~~~~~~~"},
     kScreenFileSize - 1},
    {"LongNamedScreenFileTooShort",
     {"T", "MEDIUM", "P", "LONGSCREEN", ".", "1", "."},
     {"P.SCI", "LONGSCREEN.SCI"},
     4,
     {"A.KXS:4:1: error: IMAGES READING ERROR: LONGSCREEN.SCI: 64777 bytes long, needs 64778", "    4 | LONGSCREEN",
      "      | ^~~~~~~~~~"},
     kScreenFileSize - 1},
    {"WordFarIntoALineLongerThanAReadPlacedInTheFile",
     {"T", "LARGE", "P", ".", "1" + std::string(19999, ' ') + "d20", "."},
     {"P.SCI"},
     11,
     {"A.KXS:5:20001: error: INVALID SEQUENCE: d20: not a frame number or command",
      "    5 | " + std::string(188, ' ') + "d20", "      | " + std::string(188, ' ') + "^~~",
      "A.KXS:5:20001: note: commands are capital letters: E, D"}},
    {"NoEndLineHasNoQuote",
     {"T", "LARGE", "P", ".", "1"},
     {"P.SCI"},
     10,
     {"A.KXS:5: error: INVALID CHARACTER IN SEQUENCE: the sequence has no end line"}},
    {"NoTitlePointsAtTheLastLine", {"> only", "> comments"}, {}, 6, {"A.KXS:2: error: INVALID TITLE: no title line"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. A failure then shows the row's name in place of a dump of the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Combine hands over a tuple, so each row of kFaults runs once for every line end. The line end
// can be a view because it points at a string literal.
class CompileFault : public testing::TestWithParam<std::tuple<FaultCase, std::string_view>> {};

// The same script with LF and with CR LF line ends: the carriage returns
// must not show in the quote nor move the caret.
TEST_P(CompileFault, ReportsInCompilerFormWithCaret) {
  // The names bound here refer into the parameter, which outlives the test body; the table's
  // strings are not copied.
  const auto& [fault, lineEnd] = GetParam();
  TempDir dir;
  dir.write("A.KXS", script(fault.script, lineEnd));
  for (const std::string& screen : fault.screens) {
    // The last screen file is recognised by its name. back() is reached only inside the loop, so a
    // row without screen files, such as the one without a title, is no problem.
    dir.write(screen, screenBytes(1, screen == fault.screens.back() ? fault.lastScreenSize : kScreenFileSize));
  }
  // The script is named without a folder and the command runs in its directory, so the messages
  // start with plain "A.KXS" and can be compared whole.
  const Result result = runKinetor({"compile", "A.KXS"}, dir.path());
  EXPECT_EQ(result.status, fault.status);
  EXPECT_EQ(lines(result.err), fault.stderrLines);
  EXPECT_EQ(result.out, "");
  // A failed compile must leave no KX file, not even a partial one, or make would take the target
  // as built.
  EXPECT_FALSE(fs::exists(dir / "A.KX"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CompileFault, testing::Combine(testing::ValuesIn(kFaults), testing::Values("\n", "\r\n")),
    [](const auto& info) {
      // Both halves of the product need names of their own, because GoogleTest refuses duplicates:
      // the same fault appears as FrameBeyondLimit_LF and FrameBeyondLimit_CRLF.
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == "\n" ? "_LF" : "_CRLF");
    });

TEST(CompileCommand, MissingScriptIsFileNotFound) {
  TempDir dir;
  const Result result = runKinetor({"compile", "sub/NOPE.KXS"}, dir.path());
  // The message repeats the path as it was typed, folder included, and has no line number because
  // no line was read.
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.err, "sub/NOPE.KXS: error: FILE NOT FOUND: no such file\n");
}

// A Makefile wants every script tried and the first failure's code.
TEST(CompileCommand, GoesOnAfterAFailureAndExitsWithTheFirstCode) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  // HUGE is no format, which is status 8. The missing file would be 5 and the frame beyond the
  // limit 11, so the three failures can be told apart in the run's status.
  dir.write("BAD1.KXS", script({"T", "HUGE", "P", ".", "."}));
  dir.write("GOOD.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("BAD2.KXS", script({"T", "LARGE", "P", ".", "2", "."}));
  const Result result = runKinetor({"compile", "BAD1.KXS", "GOOD.KXS", "MISSING.KXS", "BAD2.KXS"}, dir.path());
  EXPECT_EQ(result.status, 8);
  const std::vector<std::string> err = lines(result.err);
  // BAD1 takes message, quote and caret; MISSING takes one line; BAD2 takes message, quote, caret
  // and the note on the frame limit. The size is asserted before the lines are indexed.
  ASSERT_EQ(err.size(), 3u + 1u + 3u + 1u) << result.err;
  // rfind from position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(err[0].rfind("BAD1.KXS:2:1: error: INVALID FORMAT: ", 0), 0u) << err[0];
  EXPECT_EQ(err[3], "MISSING.KXS: error: FILE NOT FOUND: no such file");
  EXPECT_EQ(err[4].rfind("BAD2.KXS:5:1: error: INVALID SEQUENCE: 2: ", 0), 0u) << err[4];
  // The sound script between the failures is compiled in full: one screen and one word.
  EXPECT_EQ(fs::file_size(dir / "GOOD.KX"), kxSize(1, 1));
  EXPECT_FALSE(fs::exists(dir / "BAD1.KX"));
}

TEST(CompileCommand, AllCompiledExitsZeroAndSaysNothing) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("A.KXS", script({"T", "LARGE", "P", ".", "1 1", "."}));
  // Covers what must pass without a word: a format in small letters, CR LF line ends, and 16, the
  // highest frame of a single SMALL screen. The sequence makes two words, one for the frame and
  // one for E.
  dir.write("B.KXS", script({"T", "small", "P", ".", "16 E", "."}, "\r\n"));
  const Result result = runKinetor({"compile", "A.KXS", "B.KXS"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(fs::file_size(dir / "A.KX"), kxSize(1, 2));
  EXPECT_EQ(fs::file_size(dir / "B.KX"), kxSize(1, 2));
}

// ---------------------------------------------------------------- warnings

// What a sound compile changed or left out without a fault. The KX file is
// the one written without warnings (the words are worked out by hand);
// --werror fails the script with 65 and leaves the KX file there as it was.
struct WarningCase {
  const char* name;
  // Given as one string and not as lines, because some rows need zero bytes or tabs at exact
  // places.
  std::string text;  // the whole script; its screen file is P.SCI, one SMALL screen
  std::vector<std::string> options;
  std::vector<std::string> warnings;  // exactly, for A.KXS
  // Frames are stored less one, so 5 becomes 4. A loop start is 0xFFFF followed by its count, a
  // loop end 0xFFFE, a delay 0xFFFD followed by its length, and E is 0xFFFC: "[ 1 ]2" becomes
  // 0xFFFF, 2, 0, 0xFFFE. The count moves from the end of the loop to its start, and a loop left
  // open gets 0.
  std::vector<std::uint16_t> words;
  std::string title;  // the head's title, decoded
};

const std::string kHead = "T\nSMALL\nP\n.\n";

std::string partlyReadWarning(int column, const std::string& token, const std::string& read) {
  return "A.KXS:5:" + std::to_string(column) + ": warning: " + token + ": only " + read +
         " is read, the rest of the token is not: tokens are separated by blanks";
}

std::vector<std::string> twelvePartlyRead() {
  std::vector<std::string> warnings;
  // Each "1x " is three characters wide, so the ten warnings stand at columns 1, 4, 7 and so on up
  // to 28.
  for (int i = 0; i < 10; ++i) warnings.push_back(partlyReadWarning(1 + 3 * i, "1x", "1"));
  // After ten warnings the rest are only counted. Two of the twelve tokens are left, and the place
  // given is that of the eleventh, 1 + 3 * 10 = 31.
  warnings.push_back("A.KXS:5:31: warning: more tokens read only in part from here on: 2");
  return warnings;
}

// Rows with a zero byte pass the length to std::string, as a bare literal would end at that byte;
// the number must be counted again whenever such a text is edited. In the title "Ti\0tle" the text
// ends after two letters and loses one more, which leaves "T"; in "PP\0" the same loss leaves P,
// so P.SCI is found. In a sequence line no letter is lost, and a zero byte with nothing behind it,
// as after "4 E", gives no warning.
const WarningCase kWarningCases[] = {
    {"NothingToSay", kHead + "\t5 4\t\n[ 1 ]2\n.\n", {}, {}, {4, 3, 0xFFFF, 2, 0, 0xFFFE}, "T"},
    {"TabsJoinFrames", kHead + "1\t2\t3\n.\n", {}, {partlyReadWarning(1, "1<tab>2<tab>3", "1")}, {0}, "T"},
    {"EachTokenReadInPart", kHead + "1 1x 1 1y E\n.\n", {},
     {partlyReadWarning(3, "1x", "1"), partlyReadWarning(8, "1y", "1")}, {0, 0, 0, 0, 0xFFFC}, "T"},
    {"CommandsReadInPart", kHead + "[ 1 ]2z D5O\n.\n", {},
     {partlyReadWarning(5, "]2z", "]2"), partlyReadWarning(9, "D5O", "D5")}, {0xFFFF, 2, 0, 0xFFFE, 0xFFFD, 5}, "T"},
    {"TenThenACount", kHead + "1x 1x 1x 1x 1x 1x 1x 1x 1x 1x 1x 1x\n.\n", {}, twelvePartlyRead(),
     std::vector<std::uint16_t>(12, 0), "T"},
    {"LoopLeftOpen", kHead + "1\n2 [ 1 2\n.\n", {},
     {"A.KXS:6:3: warning: [: the loop is never closed: its body plays once, to the end of the sequence"},
     {0, 1, 0xFFFF, 0, 0, 1}, "T"},
    {"PlacedInTheFileFarIntoALineLongerThanARead", kHead + std::string(19999, ' ') + "1x [ 1\n.\n", {},
     {partlyReadWarning(20000, "1x", "1"),
      "A.KXS:5:20003: warning: [: the loop is never closed: its body plays once, to the end of the sequence"},
     {0, 0xFFFF, 0, 0}, "T"},
    {"TitleOfTwentyKept", "ABCDEFGHIJKLMNOPQRST\nSMALL\nP\n.\nE\n.\n", {}, {}, {0xFFFC}, "ABCDEFGHIJKLMNOPQRST"},
    {"TitleCut", "ABCDEFGHIJKLMNOPQRSTU\nSMALL\nP\n.\nE\n.\n", {},
     {"A.KXS:1:21: warning: the title has 21 characters: the KX file keeps the first 20, \"ABCDEFGHIJKLMNOPQRST\""},
     {0xFFFC}, "ABCDEFGHIJKLMNOPQRST"},
    {"AuthorCutComesFirst", "> c\nT\nSMALL\nP\n.\n1x\n.\n", {"--author", "ABCDEFGHIJKLMNOPQRSTUVWXY"},
     {"A.KXS: warning: the author has 25 characters: the KX file keeps the first 20, \"ABCDEFGHIJKLMNOPQRST\"",
      "A.KXS:6:1: warning: 1x: only 1 is read, the rest of the token is not: tokens are separated by blanks"},
     {0}, "T"},
    // The title line's text ends at the zero byte, and its line feed behind
    // it: the letter in front of the zero byte goes in its place.
    {"ZeroByteInTheTitle", std::string("Ti\0tle\nSMALL\nP\n.\nE\n.\n", 21), {},
     {"A.KXS:1:3: warning: a NUL byte ends the line's text: the 3 bytes behind it are not read; the text loses its "
      "last character in place of its line end"},
     {0xFFFC}, "T"},
    {"ZeroByteBeforeTheLineFeedOfAName", std::string("T\nSMALL\nPP\0\n.\nE\n.\n", 18), {},
     {"A.KXS:3:3: warning: a NUL byte ends the line's text; the text loses its last character in place of its line "
      "end"},
     {0xFFFC}, "T"},
    {"ZeroByteInTheSequence", kHead + std::string("1 2\0 3\n4 E\0\n.\n", 14), {},
     {"A.KXS:5:4: warning: a NUL byte ends the line's text: the 2 bytes behind it are not read"}, {0, 1, 3, 0xFFFC},
     "T"},
    {"InTheScriptsOrder", "A title over twenty letters\nSMALL\nP\n.\n[ 1x\n2y\n.\n", {},
     {"A.KXS:1:21: warning: the title has 27 characters: the KX file keeps the first 20, \"A title over twenty \"",
      "A.KXS:5:1: warning: [: the loop is never closed: its body plays once, to the end of the sequence",
      "A.KXS:5:3: warning: 1x: only 1 is read, the rest of the token is not: tokens are separated by blanks",
      "A.KXS:6:1: warning: 2y: only 2 is read, the rest of the token is not: tokens are separated by blanks"},
     {0xFFFF, 0, 0, 1}, "A title over twenty "},
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// No state of its own: each row makes its directory inside the test, so rows cannot see each
// other's files.
class CompileWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(CompileWarning, SaysWhatChangedWithoutChangingTheKxFile) {
  const WarningCase& c = GetParam();
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("A.KXS", c.text);
  std::vector<std::string> args = {"compile"};
  // The options go between the command and the script, so "--author" keeps its value right behind
  // it.
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("A.KXS");
  const Result result = runKinetor(args, dir.path());
  EXPECT_EQ(result.status, 0);
  // Compared whole and in order, so one warning too many fails as well; an empty list means that
  // nothing was said.
  EXPECT_EQ(lines(result.err), c.warnings);

  const std::string kx = TempDir::read(dir / "A.KX");
  // Asserted, since the reads below rely on it: the words then fill the rest of the file exactly,
  // two bytes each.
  ASSERT_EQ(kx.size(), kxSize(1, static_cast<int>(c.words.size())));
  std::string title = kx.substr(kx::kHeadTitleOffset, kx::kTextFieldSize);
  // The title is stored with each byte complemented and zero bytes behind it. Turning the whole
  // field over makes those zero bytes 0xFF, and the next line cuts at the first of them. A title
  // that fills the field has none, and find then yields npos, which keeps all of it.
  for (char& byte : title) byte = static_cast<char>(~byte);
  EXPECT_EQ(title.substr(0, title.find('\xFF')), c.title);
  std::vector<std::uint16_t> words;
  // kxSize(1, 0) is where the words begin, behind the head, the palette and the one screen; from
  // there the loop goes to the end of the file.
  for (std::size_t at = kxSize(1, 0); at < kx.size(); at += 2) words.push_back(word(kx, at));
  EXPECT_EQ(words, c.words);

  // --werror: the same warnings, then the error, and nothing replaced.
  args.insert(args.begin() + 1, "--werror");
  // The same script a second time, now with a KX file in place. The option was put at index 1,
  // behind "compile", as the command name must stay first.
  const Result strict = runKinetor(args, dir.path());
  std::vector<std::string> expected = c.warnings;
  // Only a script that had warnings gets the closing error. One without any compiles under
  // --werror as before, with status 0.
  if (!c.warnings.empty()) expected.push_back("A.KXS: error: --werror makes the warnings errors: A.KX is not written");
  EXPECT_EQ(strict.status, c.warnings.empty() ? 0 : 65);
  EXPECT_EQ(lines(strict.err), expected);
  // Holds for both outcomes: the strict run either leaves the file alone or writes the same bytes
  // again. That a script with warnings gets no file at all is checked where none stood, in the
  // test below.
  EXPECT_EQ(TempDir::read(dir / "A.KX"), kx);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  // P.SCI, A.KXS and A.KX, and nothing else.
  EXPECT_EQ(files, 3u) << "a temporary left behind";
}

INSTANTIATE_TEST_SUITE_P(Warnings, CompileWarning, testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under --werror a script with warnings is not written even where none
// stood, and the run goes on: the first failure's status is the run's.
TEST(CompileCommand, WarningsMadeErrorsFailTheirScriptOnly) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  // A has a warning, B is sound and C has an error, so one run shows both kinds of failure around
  // a success.
  dir.write("A.KXS", script({"T", "LARGE", "P", ".", "1x", "."}));
  dir.write("B.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("C.KXS", script({"T", "LARGE", "P", ".", "2", "."}));
  const Result result = runKinetor({"compile", "--werror", "A.KXS", "B.KXS", "C.KXS", "--deps", "R.d"}, dir.path());
  // A comes first, so its 65 is the run's status although C fails with 11 later. The second run
  // below turns the order round and gets 11.
  EXPECT_EQ(result.status, 65);
  EXPECT_FALSE(fs::exists(dir / "A.KX"));
  EXPECT_EQ(fs::file_size(dir / "B.KX"), kxSize(1, 1));
  // No rules are written when any script of the run fails, though B compiled. The option is also
  // accepted behind the file names.
  EXPECT_FALSE(fs::exists(dir / "R.d"));
  const std::vector<std::string> err = lines(result.err);
  // Two lines for A, the warning and the error it became; four for C, the message, quote, caret
  // and note.
  ASSERT_EQ(err.size(), 2u + 4u) << result.err;
  EXPECT_EQ(err[1], "A.KXS: error: --werror makes the warnings errors: A.KX is not written");
  EXPECT_EQ(err[2].rfind("C.KXS:5:1: error: INVALID SEQUENCE: ", 0), 0u) << err[2];

  const Result errorFirst = runKinetor({"compile", "--werror", "C.KXS", "A.KXS"}, dir.path());
  EXPECT_EQ(errorFirst.status, 11);
}

// ---------------------------------------------------------------- directories

// Each script is compiled from its own directory: its screen files are found
// there (through the DOS names, so PIC finds pic.sci), its KX file is written
// there, and the next name is taken from where the command started again.
TEST(CompileCommand, CompilesEachScriptWithinItsOwnDirectory) {
  TempDir dir;
  // Three screens with three seeds: the bytes in the KX file tell which PIC was read.
  dir.write("first/level/pic.sci", screenBytes(3));
  dir.write("first/level/anim.kxs", script({"T", "LARGE", "PIC", ".", "1", "."}));
  dir.write("second/PIC.SCI", screenBytes(4));
  dir.write("second/B.KXS", script({"T", "LARGE", "PIC", ".", "1", "."}));
  dir.write("PIC.SCI", screenBytes(5));  // must not be the one taken
  dir.makeDirectory("elsewhere");
  // Both names start with "../" and are meant from "elsewhere". Were the command to stay in
  // first/level after the first script, the second name would lead to first/second, which does not
  // exist.
  const Result result =
      runKinetor({"compile", "../first/level/anim.kxs", "../second/B.KXS"}, dir / "elsewhere");
  EXPECT_EQ(result.status, 0) << result.err;
  // The output takes the letter case of the script's extension: anim.kxs gives anim.kx and B.KXS
  // gives B.KX.
  const std::string first = TempDir::read(dir / "first/level/anim.kx");
  const std::string second = TempDir::read(dir / "second/B.KX");
  ASSERT_EQ(first.size(), kxSize(1, 1));
  ASSERT_EQ(second.size(), kxSize(1, 1));
  // The pixels start at 47 + 768 = 815 in the KX file and at 778 in the screen file.
  EXPECT_EQ(first.substr(kHeadSize + kx::kPaletteSize, kx::kScreenSize), screenBytes(3).substr(778, kx::kScreenSize));
  EXPECT_EQ(second.substr(kHeadSize + kx::kPaletteSize, kx::kScreenSize), screenBytes(4).substr(778, kx::kScreenSize));
  // Neither an output nor a temporary may land where the command was started.
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// ---------------------------------------------------------------- host names

// Each compile a process of its own, as make runs them: aliases are worked
// out afresh in every one, and must never name the output.
TEST(CompileCommand, KxFileIsNamedAfterTheScriptsHostFileInEveryProcess) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  // Only the title differs between these scripts, which is enough to make their KX files differ
  // and to show whose animation a file holds.
  const auto titled = [](const std::string& title) { return script({title, "LARGE", "P", ".", "1", "."}); };
  // The two long names share their first letters, so both fall into the same series of aliases,
  // WALKIN~1 and up. An output named by alias could therefore hit the other one's file.
  dir.write("walking_man.kxs", titled("man"));
  dir.write("walking_woman.kxs", titled("woman"));
  dir.write("Tiles.KXS", titled("tiles"));
  for (const char* file : {"walking_man.kxs", "walking_woman.kxs", "Tiles.KXS"}) {
    ASSERT_EQ(runKinetor({"compile", file}, dir.path()).status, 0) << file;
  }
  const std::string woman = TempDir::read(dir / "walking_woman.kx");
  const std::string man = TempDir::read(dir / "walking_man.kx");
  ASSERT_EQ(woman.size(), kxSize(1, 1));
  // Needed for the checks further down: if the two were equal, an overwritten file could not be
  // noticed.
  ASSERT_NE(woman, man);
  EXPECT_TRUE(fs::exists(dir / "Tiles.KX"));

  // A name that sorts first in the series moves every alias up by one.
  dir.write("walkin_long.kxs", titled("long"));
  dir.write("walking_man.kxs", titled("man again"));
  const Result again = runKinetor({"compile", "walking_man.kxs"}, dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  // The man is compiled while holding the woman's former alias, so a file named by alias would
  // show up here.
  EXPECT_EQ(TempDir::read(dir / "walking_woman.kx"), woman) << "the woman's animation was overwritten";
  // The new title "man again" must have reached the file, which proves that the compile wrote
  // there.
  EXPECT_NE(TempDir::read(dir / "walking_man.kx"), man) << "the man's animation was not written";
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // An alias used as a real file name would carry a '~'.
    EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
  }
}

TEST(CompileCommand, AKxFileInAnotherLetterCaseIsReplacedInPlace) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("walk.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
  // On a file system that tells letter case apart, walk.kx and WALK.KX can stand side by side.
  // Under DOS names they are the same file, so the old one must be the one replaced.
  dir.write("WALK.KX", "yesterday's");
  const Result result = runKinetor({"compile", "walk.kxs"}, dir.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::file_size(dir / "WALK.KX"), kxSize(1, 1));
  EXPECT_FALSE(fs::exists(dir / "walk.kx")) << "a second KX file beside the first";
}

// The script found as the browser finds a name: exactly, by its alias, in
// any letter case.
TEST(CompileCommand, TheScriptIsFoundByItsAliasOrInAnyCase) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("walking_man.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("walk.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
  // One name of each kind: an alias, a long name in another letter case, and a short name in
  // another letter case.
  for (const char* given : {"WALKIN~1.KXS", "Walking_Man.KXS", "WALK.KXS"}) {
    const Result result = runKinetor({"compile", given}, dir.path());
    EXPECT_EQ(result.status, 0) << given << ": " << result.err;
  }
  // The output follows the file found and not the spelling typed, so "WALK.KXS" still gives
  // walk.kx and the alias still gives walking_man.kx.
  EXPECT_TRUE(fs::exists(dir / "walking_man.kx"));
  EXPECT_TRUE(fs::exists(dir / "walk.kx"));
  EXPECT_FALSE(fs::exists(dir / "WALKIN~1.KX"));
  EXPECT_FALSE(fs::exists(dir / "WALK.KX"));
}

TEST(CompileCommand, APatternRuleIsSatisfiedAfterOneBuild) {
  if (std::system("command -v make >/dev/null 2>&1") != 0) GTEST_SKIP() << "no make";
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("walk.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("walking_man.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
  // The recipe runs the real binary on "$<", the script as make names it. The pattern rule expects
  // the target in exactly the script's spelling with .kx in place of .kxs.
  dir.write("Makefile", std::string("all: walk.kx walking_man.kx\n%.kx: %.kxs\n\t") + KINETOR_BINARY + " compile $<\n");
  // The path stands in single quotes so that the shell takes it as one word.
  const std::string make = "make -s -C '" + dir.path().string() + "'";
  ASSERT_EQ(std::system((make + " >/dev/null").c_str()), 0);
  // "make -q" runs nothing and exits with 0 only if the targets are up to date. A KX file under
  // another spelling would leave the target missing, and make would build on every call.
  EXPECT_EQ(std::system((make + " -q").c_str()), 0) << "make would build again";
}

// --deps: a rule a Makefile includes, so a changed screen file rebuilds its
// KX file without the Makefile naming it, and one dropped from the script
// and the disk does not stop make.
TEST(CompileCommand, DependencyRulesNameTheScreenFilesRead) {
  if (std::system("command -v make >/dev/null 2>&1") != 0) GTEST_SKIP() << "no make";
  TempDir dir;
  // '#' and '$' are valid in DOS names and Make's own: escaped, make reads them back.
  dir.write("my anim/S#y$.sci", screenBytes(1));
  dir.write("my anim/walk2.SCI", screenBytes(2));
  // MEDIUM puts four frames on a screen, so frame 5 is the first one of WALK2 and both screen
  // files are needed. The names are in capitals here, while the files on the disk are not.
  dir.write("my anim/walk.kxs", script({"T", "MEDIUM", "S#Y$", "WALK2", ".", "1 5", "."}));
  // "-include" passes over walk.d while it does not exist, so the first build works from the one
  // rule written here and makes walk.d on the way.
  dir.write("Makefile", std::string("my\\ anim/walk.kx: my\\ anim/walk.kxs\n\t") + KINETOR_BINARY +
                            " compile --deps walk.d 'my anim/walk.kxs'\n-include walk.d\n");
  const std::string make = "make -s -C '" + dir.path().string() + "'";
  ASSERT_EQ(std::system((make + " >/dev/null").c_str()), 0);
  // The names are those of the files on the disk: S#Y$ in the script becomes S#y$.sci. A blank and
  // '#' get a backslash and '$' is doubled. Each screen file also gets a rule without
  // prerequisites or recipe, which lets make go on when the file is gone.
  const std::string kRules =
      "my\\ anim/walk.kx: my\\ anim/walk.kxs my\\ anim/S\\#y$$.sci my\\ anim/walk2.SCI\n"
      "\nmy\\ anim/S\\#y$$.sci:\n"
      "\nmy\\ anim/walk2.SCI:\n";
  EXPECT_EQ(TempDir::read(dir / "walk.d"), kRules);
  EXPECT_EQ(std::system((make + " -q").c_str()), 0) << "make would build again";
  // Five seconds clear of the KX file's own time, so that a coarse clock in the file system cannot
  // blur the order.
  const auto later = fs::last_write_time(dir / "my anim/walk.kx") + std::chrono::seconds(5);
  fs::last_write_time(dir / "my anim/walk2.SCI", later);
  EXPECT_NE(std::system((make + " -q").c_str()), 0) << "a newer screen file must make the KX file out of date";
  const auto sooner = fs::last_write_time(dir / "my anim/walk.kx") - std::chrono::seconds(5);
  // Set back before the other screen file is made newer. Otherwise walk2 alone would keep the KX
  // file out of date and the escaped name would not be tested.
  fs::last_write_time(dir / "my anim/walk2.SCI", sooner);
  fs::last_write_time(dir / "my anim/S#y$.sci", later);
  EXPECT_NE(std::system((make + " -q").c_str()), 0) << "the escaped name must be the file make checks";
  fs::last_write_time(dir / "my anim/S#y$.sci", sooner);
  // A run in which a script fails leaves the rules as they were, though the
  // sound script's rules would differ from them.
  const std::string kOldRules = "# rules of an earlier run\n";
  dir.write("walk.d", kOldRules);
  dir.write("BAD.KXS", script({"T", "HUGE", ".", "."}));
  // The sound script comes first and BAD.KXS gives the 8, so the rules are held back even though
  // one script was already done.
  EXPECT_EQ(runKinetor({"compile", "--deps", "walk.d", "my anim/walk.kxs", "BAD.KXS"}, dir.path()).status, 8);
  EXPECT_EQ(TempDir::read(dir / "walk.d"), kOldRules);
  // The next build must start from rules that still name walk2.
  dir.write("walk.d", kRules);
  // walk2 leaves the script and the disk: the old rules still name it.
  dir.write("my anim/walk.kxs", script({"T", "MEDIUM", "S#Y$", ".", "1 4", "."}));
  // The empty rule for walk2.SCI in the old walk.d is what keeps make from stopping with no rule
  // to make it.
  fs::remove(dir / "my anim/walk2.SCI");
  // Catches what make writes to stderr, to be shown if the build fails.
  const std::string said = (dir / "said").string();
  EXPECT_EQ(std::system((make + " >/dev/null 2>'" + said + "'").c_str()), 0) << TempDir::read(said);
  // The new rules replace the old ones whole: walk2 is gone both as a prerequisite and as a
  // target.
  EXPECT_EQ(TempDir::read(dir / "walk.d"), "my\\ anim/walk.kx: my\\ anim/walk.kxs my\\ anim/S\\#y$$.sci\n\nmy\\ anim/S\\#y$$.sci:\n");
  EXPECT_EQ(std::system((make + " -q").c_str()), 0) << "make would build again";
}

// Names with ':', '%', '#', '$', blanks and backslashes: make, run for
// real, reads the rules and finds each file by its name.
TEST(CompileCommand, DependencyRulesOfOddNamesAreReadByMake) {
  if (std::system("command -v make >/dev/null 2>&1") != 0) GTEST_SKIP() << "no make";
  TempDir dir;
  // In C++ spelling: the folder is `a:b %1\` and the file `S%1#$.sci`.
  dir.write("a:b %1\\/S%1#$.sci", screenBytes(1));
  dir.write("a:b %1\\/w:%.kxs", script({"T", "MEDIUM", "S%1#$", ".", "1", "."}));
  ASSERT_EQ(runKinetor({"compile", "--deps", "w.d", "a:b %1\\/w:%.kxs"}, dir.path()).status, 0);
  // A backslash before '/' is Make's as it stands.
  const std::string kx = "a\\:b\\ \\%1\\/w\\:\\%.kx";
  // '%' is escaped only where the name is a target, since there it would make a pattern rule;
  // among the prerequisites it stands bare. The colon and the blank are escaped in both places.
  EXPECT_EQ(TempDir::read(dir / "w.d"), kx + ": a\\:b\\ %1\\/w\\:%.kxs a\\:b\\ %1\\/S%1\\#$$.sci\n"
                                        "\na\\:b\\ \\%1\\/S\\%1\\#$$.sci:\n");
  // The recipe only prints a word and does not touch the file. What make prints thus tells whether
  // it takes the KX file as out of date, and asking does not change the answer.
  dir.write("Makefile", "include w.d\n" + kx + ":\n\t@echo remade\n");
  // The goal is given to the shell in single quotes and without Make's escapes, because names on
  // make's command line are taken as they are. stderr is joined in, so trouble with reading the
  // rules shows up too.
  const std::string make = "make -s -C '" + dir.path().string() + "' '" + "a:b %1\\/w:%.kx" + "' 2>&1";
  // Runs make once and returns all it printed. With -s an up-to-date target gives no output, so
  // empty text means there was nothing to do.
  const auto said = [&] {
    std::string out;
    std::FILE* pipe = ::popen(make.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
  };
  EXPECT_EQ(said(), "") << "make found the KX file out of date, or could not read the rules";
  const fs::path screen = dir / "a:b %1\\/S%1#$.sci";
  const fs::path made = dir / "a:b %1\\/w:%.kx";
  // The KX file is now older than its screen file and must count as out of date. That works only
  // if the escaped name in the rule leads make to this very file.
  fs::last_write_time(made, fs::last_write_time(screen) - std::chrono::seconds(5));
  EXPECT_EQ(said(), "remade\n") << "the screen file make checks is not the one read";
  // Both prerequisites are moved ten seconds behind the KX file, which settles the state before
  // the screen file is removed.
  fs::last_write_time(screen, fs::last_write_time(made) - std::chrono::seconds(10));
  fs::last_write_time(dir / "a:b %1\\/w:%.kxs", fs::last_write_time(screen));
  ASSERT_EQ(said(), "");
  fs::remove(screen);
  // The rule without a recipe makes make treat the missing file as just updated, so the target is
  // remade and the run does not end in an error.
  EXPECT_EQ(said(), "remade\n") << "a screen file gone stops make";
}

// A name with a line break cannot stand in a rule: the compile says so and
// writes neither its KX file nor the rules.
TEST(CompileCommand, DependencyRulesRefuseANameWithALineBreak) {
  TempDir dir;
  dir.write("new\nline/P.SCI", screenBytes(1));
  dir.write("new\nline/A.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
  // Old contents are put there first, so that "not written" can be told from "written empty".
  dir.write("A.d", "old rules\n");
  const Result result = runKinetor({"compile", "--deps", "A.d", "new\nline/A.KXS"}, dir.path());
  // Only a status other than zero is asked for here; the reason is checked through the text.
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find(": a name with a line break cannot stand in a Make rule"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir / "new\nline/A.KX"));
  EXPECT_EQ(TempDir::read(dir / "A.d"), "old rules\n");
}

// A rules file that cannot be made stops the run before any KX file changes.
TEST(CompileCommand, RulesThatCannotBeWrittenCompileNothing) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("A.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("B.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("A.KX", "old");
  const Result result = runKinetor({"compile", "--deps", "nodir/x.d", "A.KXS", "B.KXS"}, dir.path());
  // The single line on stderr covers the whole run: neither of the two scripts was started, so the
  // A.KX in place keeps its bytes and B gets none.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "nodir/x.d: error: cannot write the rules: No such file or directory; nothing compiled\n");
  EXPECT_EQ(TempDir::read(dir / "A.KX"), "old");
  EXPECT_FALSE(fs::exists(dir / "B.KX"));
}

// -o puts the one script's KX file elsewhere, named as given from where the
// command started, and nothing beside the script.
TEST(CompileCommand, OutputGoesWhereMinusOSays) {
  TempDir dir;
  dir.write("src/P.SCI", screenBytes(1));
  dir.write("src/a.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
  dir.write("build/old.kx", "yesterday");
  // The script's folder still serves for finding P.SCI, while build/old.kx is counted from the
  // folder the command was started in. The existing file there is replaced.
  const Result made = runKinetor({"compile", "-o", "build/old.kx", "src/a.kxs"}, dir.path());
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(fs::file_size(dir / "build/old.kx"), kxSize(1, 1));
  EXPECT_FALSE(fs::exists(dir / "src/a.kx"));
  const Result nowhere = runKinetor({"compile", "--output=missing/x.kx", "src/a.kxs"}, dir.path());
  // The failure belongs to the script, but the detail names the path given with --output, as that
  // is the one to correct.
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "src/a.kxs: error: IMPOSSIBLE CREATION OF FILE KX: missing/x.kx: No such file or directory\n");
  // One output cannot serve two scripts, even if both are the same file, so this is a usage error.
  EXPECT_EQ(runKinetor({"compile", "-o", "x.kx", "src/a.kxs", "src/a.kxs"}, dir.path()).status, 64);
  EXPECT_FALSE(fs::exists(dir / "src/a.kx"));
}

// An existing KX file that cannot be replaced is refused before anything is
// compiled, as one that cannot be created.
TEST(CompileCommand, AKxFileThatCannotBeReplacedGivesCannotCreate) {
  struct Case {
    const char* name;
    // The lock has to make the file impossible to replace, and `unlock` has to undo it fully so
    // that the directory can be removed.
    const char* lock;    // a shell command run in the directory
    const char* unlock;
  };
  const Case cases[] = {
      {"read-only", "chmod a-w walk.kx", "chmod u+w walk.kx"},
      {"immutable", "chattr +i walk.kx", "chattr -i walk.kx"},
      {"in an immutable folder", "chattr +i .", "chattr -i ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("P.SCI", screenBytes(1));
    dir.write("walk.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
    dir.write("walk.kx", "yesterday's");
    const std::string in = "cd '" + dir.path().string() + "' && ";
    // chattr needs both the right and a file system that supports it. Where the lock cannot be set
    // the case is passed over with a printed line, since nothing would be tested.
    if (std::system((in + c.lock + " 2>/dev/null").c_str()) != 0) {
      std::printf("skipped %s: not possible here\n", c.name);
      continue;
    }
    const Result result = runKinetor({"compile", "walk.kxs"}, dir.path());
    // Undone before the checks, so that neither a failed expectation nor the cleanup meets a
    // locked file.
    std::system((in + c.unlock).c_str());
    EXPECT_EQ(result.status, 2) << result.err;
    // The old animation must survive a refused compile byte for byte.
    EXPECT_EQ(TempDir::read(dir / "walk.kx"), "yesterday's");
  }
}

// ---------------------------------------------------------------- what the details say

// The detail names what happened where the host tells: a special file, no
// file handle left, a folder that may not be searched; and a folder that may
// be written and entered but not read takes its KX file as any other.
TEST(CompileCommand, DetailsSayWhatHappened) {
  // Permission bits do not hold root back, so the cases about folders that may not be searched or
  // read have to run as another user.
  const bool root = ::geteuid() == 0;
  const bool canDropRoot = ::access("/usr/bin/setpriv", X_OK) == 0;
  struct Case {
    const char* name;
    // Runs after walk.kxs has been written and before the command starts, so it can add the screen
    // file and then close the folder.
    std::function<void(const TempDir&)> setUp;
    // Ends in ";" where it is not empty, since the command is put right behind it in the same line
    // of shell text.
    const char* wrapper;  // run through /bin/sh before the command
    bool asOrdinaryUser;
    const char* file;
    int status;
    // An empty string is a demand of its own: stderr must then be empty.
    const char* said;  // a part of stderr; empty: nothing said
  };
  constexpr bool kSanitized = test::kAddressSanitizer;  // the sanitizer's runtime needs handles of its own
  const Case cases[] = {
      {"a screen file that is a FIFO",
       [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "P.SCI").c_str(), 0644), 0); }, "", false, "walk.kxs", 4,
       "P.SCI: not a regular file"},
      {"a screen file linked to /dev/zero",
       [](const TempDir& dir) { fs::create_symlink("/dev/zero", dir / "P.SCI"); }, "", false, "walk.kxs", 4,
       "P.SCI: not a regular file"},
      {"no file handle left for the screen file", [](const TempDir& dir) { dir.write("P.SCI", screenBytes(1)); },
       "ulimit -n 5;", false, "walk.kxs", 4, "P.SCI: too many open files"},
      {"no file handle left for the KX file", [](const TempDir& dir) { dir.write("P.SCI", screenBytes(1)); },
       "ulimit -n 4;", false, "walk.kxs", 2, "walk.kx: too many open files"},
      {"a folder that may not be searched",
       [](const TempDir& dir) {
         dir.write("shut/walk.kxs", "");
         // 0666 on a folder lacks the right to search it, so the names inside cannot be reached.
         ASSERT_EQ(::chmod((dir / "shut").c_str(), 0666), 0);
       },
       "", true, "shut/walk.kxs", 5, "shut/walk.kxs: error: FILE NOT FOUND: permission denied"},
      {"a folder that may be written and entered but not read",
       [](const TempDir& dir) {
         dir.write("P.SCI", screenBytes(1));
         // The ordinary user does not own these files when the tests run as root, so write access
         // is opened to others. The next case leaves this out for walk.kxs and is refused as
         // read-only.
         for (const char* name : {"P.SCI", "walk.kxs"}) ASSERT_EQ(::chmod((dir / name).c_str(), 0666), 0);
         // 0333 allows writing and entering but no listing, so names cannot be looked up by
         // reading the folder.
         ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
       },
       "", true, "walk.kxs", 0, ""},
      {"a read-only script in a folder that may not be read",
       [](const TempDir& dir) {
         dir.write("P.SCI", screenBytes(1));
         ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
       },
       "", true, "walk.kxs", 5, "walk.kxs: error: FILE NOT FOUND: walk.kxs: read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Such a run would fail for want of the sanitizer's handles and not for the reason under test.
    if (kSanitized && std::string_view(c.wrapper).starts_with("ulimit -n")) continue;
    // Without root the tests already run as an ordinary user, so setpriv is needed only for root.
    if (c.asOrdinaryUser && root && !canDropRoot) {
      std::printf("skipped %s: no setpriv to run as an ordinary user\n", c.name);
      continue;
    }
    TempDir dir;
    // The user that root drops to must be able to enter the directory and write there; setUp may
    // narrow this again afterwards.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.write("walk.kxs", script({"T", "LARGE", "P", ".", "1", "."}));
    c.setUp(dir);
    // Uid 65534 without further groups stands for a user with no claim on the files. The string is
    // empty when not root, and the shell then starts the command directly.
    const std::string user = c.asOrdinaryUser && root ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Only the three standard handles open, so the handle limits count from 3.
    const std::string closeOthers = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ";
    // The words behind the shell text become $0 and $1, so the binary's path and the file name
    // need no quoting inside it. "exec" replaces the shell by the command, whose exit status is
    // then the one returned. The empty `program` keeps the binary from being put in front.
    const Result result = runKinetor({"/bin/sh", "-c", closeOthers + c.wrapper + "exec " + user + "\"$0\" compile \"$1\"",
                                      KINETOR_BINARY, c.file},
                                     dir.path(), {}, "");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir / "shut").c_str(), 0755);
    // Checked only after the folder rights are restored, so that the result can be read and the
    // directory removed whatever the outcome.
    EXPECT_EQ(result.status, c.status) << result.err;
    if (*c.said) {
      EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.err, "");
    }
    // Proves that the file was really written in the folder that cannot be listed, and not just
    // that no error was reported.
    if (c.status == 0) {
      EXPECT_EQ(fs::file_size(dir / "walk.kx"), kxSize(1, 1));
    }
  }
}

// ---------------------------------------------------------------- usage

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

// Language names are taken in small letters only, and an option that needs a value is refused when
// it comes last. Most rows name A.KXS, which exists and is sound, so a KX file afterwards would
// mean that compiling began before the arguments were checked.
const UsageCase kUsageErrors[] = {
    {"NoFile", {"compile"}},
    {"UnknownOption", {"compile", "--verbose", "A.KXS"}},
    {"BadLanguage", {"compile", "--lang", "fr", "A.KXS"}},
    {"BadLanguageJoined", {"compile", "--lang=EN", "A.KXS"}},
    {"LanguageWithoutValue", {"compile", "A.KXS", "--lang"}},
    {"AuthorWithoutValue", {"compile", "A.KXS", "--author"}},
    {"OnlyOptions", {"compile", "--lang", "it", "--author", "Ada"}},
    {"NotAScript", {"compile", "A"}},  // its KX file would be its name less a letter
    {"BackupAmongScripts", {"compile", "A.KXS", "A.KXS~"}},
    {"OnlyTheExtension", {"compile", "sub/.kxs"}},
    {"OutputToStandardOutput", {"compile", "-o", "-", "A.KXS"}},  // would make a file named '-'
    {"OutputNotAKxFile", {"compile", "-o", "SQ.gif", "A.KXS"}},  // would be a KX file named SQ.gif
    {"DependenciesToStandardOutput", {"compile", "--deps", "-", "A.KXS"}},
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CompileUsage : public testing::TestWithParam<UsageCase> {};

// Status 64 is kept for wrong usage. The hint has a fixed shape of three lines: the complaint, the
// usage line and where to read more.
TEST_P(CompileUsage, ExitsWithUsageStatusAndAOneLineHintCompilingNothing) {
  TempDir dir;
  dir.write("P.SCI", screenBytes(1));
  dir.write("A.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
  const Result result = runKinetor(GetParam().args, dir.path());
  EXPECT_EQ(result.status, 64);
  // What was wrong, then what to type.
  const std::vector<std::string> said = lines(result.err);
  ASSERT_EQ(said.size(), 3u) << result.err;
  EXPECT_EQ(said[0].rfind("kinetor compile: ", 0), 0u) << result.err;
  EXPECT_EQ(said[1], "usage: kinetor compile [OPTION]... FILE.KXS...");
  EXPECT_EQ(said[2], "Try 'kinetor help compile' for more.");
  EXPECT_FALSE(fs::exists(dir / "A.KX"));
  // A "-" taken as a file name would leave a file of that name here.
  EXPECT_FALSE(fs::exists(dir / "-"));
}

INSTANTIATE_TEST_SUITE_P(Usage, CompileUsage, testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompileCommand, HelpGoesToStdoutAndSucceeds) {
  TempDir dir;
  for (const char* flag : {"--help", "-h"}) {
    // Asked for, help is a success: it goes to stdout with status 0, whereas wrong usage goes to
    // stderr with 64.
    const Result result = runKinetor({"compile", flag}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usage: kinetor compile [OPTION]... FILE.KXS...\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\n      --author NAME  "), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandLine, HelpCommandPrintsWhatDashDashHelpPrints) {
  TempDir dir;
  for (const char* command : {"compile", "info", "export"}) {
    const Result asked = runKinetor({"help", command}, dir.path());
    const Result flag = runKinetor({command, "--help"}, dir.path());
    EXPECT_EQ(asked.status, 0) << command;
    EXPECT_EQ(asked.out.rfind(std::string("usage: kinetor ") + command + " ", 0), 0u) << asked.out;
    // Both ways of asking must give the same text to the byte, so neither can be changed alone.
    EXPECT_EQ(asked.out, flag.out) << command;
  }
  const Result overview = runKinetor({"help"}, dir.path());
  EXPECT_EQ(overview.status, 0);
  EXPECT_NE(overview.out.find("\n  export    "), std::string::npos) << overview.out;
  // Asking help about itself is no unknown command.
  for (const char* about : {"help", "--help", "-h"}) {
    // "help help", "help --help" and "help -h" all have to fall back to the overview.
    const Result itself = runKinetor({"help", about}, dir.path());
    EXPECT_EQ(itself.status, 0) << about;
    EXPECT_EQ(itself.out, overview.out) << about;
    EXPECT_EQ(itself.err, "") << about;
  }
  // The first vector spells out its type, from which the type of the list is deduced; the others
  // can then be plain braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help", "frob"}, {"frob"}, {"help", "info", "x"}}) {
    const Result wrong = runKinetor(args, dir.path());
    EXPECT_EQ(wrong.status, 64) << args.back();
    EXPECT_NE(wrong.err.find("kinetor help"), std::string::npos) << wrong.err;
  }
  const Result option = runKinetor({"--frob"}, dir.path());
  EXPECT_EQ(option.status, 64);
  EXPECT_EQ(option.err.rfind("kinetor: unknown option '--frob'\n", 0), 0u) << option.err;
}

TEST(CompileCommand, ANameNotEndingInKxsIsRefusedSayingWhy) {
  TempDir dir;
  dir.write("walk", "not a script");
  const Result result = runKinetor({"compile", "walk"}, dir.path());
  EXPECT_EQ(result.status, 64);
  EXPECT_NE(result.err.find("'walk' is not a script: its name must end in .KXS"), std::string::npos) << result.err;
  // The output name is the script's name less its last letter, .KXS to .KX. Applied to "walk" that
  // would give "wal".
  EXPECT_FALSE(fs::exists(dir / "wal"));
}

TEST(CompileCommand, DoubleDashEndsTheOptions) {
  TempDir dir;
  const Result result = runKinetor({"compile", "--", "--lang.kxs"}, dir.path());
  // Status 5 and not 64 shows that the name was looked up as a file and not read as an option.
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.err, "--lang.kxs: error: FILE NOT FOUND: no such file\n");
}

// ---------------------------------------------------------------- language

struct LanguageCase {
  const char* name;
  // Goes to runKinetor, which clears the steering variables first, so each row states its locale
  // completely.
  Environment env;
  std::vector<std::string> options;
  const char* expected;  // the text and the detail
};

// The order the rows pin down: --lang wins over the locale, LC_ALL over LANG, LC_MESSAGES over
// LANG, and an empty variable is passed over. "it", "it_CH" and "it_IT.UTF-8" all choose Italian,
// and with nothing set the texts are English.
const LanguageCase kLanguages[] = {
    {"DefaultEnglish", {}, {}, "FILE NOT FOUND: no such file"},
    {"ItalianLang", {{"LANG", "it_IT.UTF-8"}}, {}, "FILE NON TROVATO: file inesistente"},
    {"LcAllOverLang", {{"LC_ALL", "C"}, {"LANG", "it_IT.UTF-8"}}, {}, "FILE NOT FOUND: no such file"},
    {"LcMessagesOverLang", {{"LC_MESSAGES", "it_CH"}, {"LANG", "en_US.UTF-8"}}, {}, "FILE NON TROVATO: file inesistente"},
    {"EmptyLcAllIgnored", {{"LC_ALL", ""}, {"LANG", "it"}}, {}, "FILE NON TROVATO: file inesistente"},
    {"OptionOverLocale", {{"LANG", "it_IT.UTF-8"}}, {"--lang", "en"}, "FILE NOT FOUND: no such file"},
    {"OptionItalian", {}, {"--lang=it"}, "FILE NON TROVATO: file inesistente"},
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class CompileLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(CompileLanguage, ChoosesTheCatalogueHalf) {
  TempDir dir;
  std::vector<std::string> args = {"compile"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.push_back("X.KXS");
  // The script does not exist, which gives a short message in either language and the same status,
  // so only the wording can differ between rows.
  const Result result = runKinetor(args, dir.path(), GetParam().env);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.err, "X.KXS: error: " + std::string(GetParam().expected) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Language, CompileLanguage, testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// The details too, their accented letters shown as the terminal's own.
TEST(CompileCommand, ItalianTextsForScriptFaultsAndWarnings) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"T", "MEDIUM", "P", ".", "5", "."}, "A.KXS:5:1: error: SEQUENZA ERRATA: 5: fotogramma oltre il limite di 4"},
      {{"T", "MEDIUM", "P", ".", "[ 1 [", "."}, "A.KXS:5:5: error: SEQUENZA ERRATA: [: un ciclo \u00E8 gi\u00E0 aperto"},
      {{"T", "MEDIUM", "P", "Q", ".", "1", "."}, "A.KXS:4:1: error: ERRORE NELLA LETTURA DELLE IMMAGINI: Q.SCI: non c'\u00E8"},
      {{"T", "MEDIUM", "P", ".", "[ 1", "."},
       "A.KXS:5:1: warning: [: il ciclo non si chiude mai: il suo corpo si vede una volta, fino alla fine della "
       "sequenza"},
  };
  // The underscore keeps the bound name from hiding the function lines(), which is called in the
  // loop.
  for (const auto& [lines_, expected] : cases) {
    TempDir dir;
    dir.write("P.SCI", screenBytes(1));
    dir.write("A.KXS", script(lines_));
    const Result result = runKinetor({"compile", "--lang", "it", "A.KXS"}, dir.path());
    // Only the first line is compared, as quote and caret do not depend on the language. at()
    // throws when nothing was printed, which fails the test and does not read past the end.
    EXPECT_EQ(lines(result.err).at(0), expected);
  }
}

// ---------------------------------------------------------------- author

struct AuthorCase {
  const char* name;
  // nullopt leaves KINETOR_AUTHOR unset and "" sets it empty; both must give an empty author.
  std::optional<std::string> variable;
  std::vector<std::string> options;
  std::string expected;  // the author as stored, before encoding
  std::string err = "";  // a cut is warned of
};

// An option wins over the variable even when it is empty. The cut at 20 counts characters after
// decoding: twenty letters of two bytes each are 40 bytes and still fit. A letter that code page
// 437 lacks, such as the euro sign, becomes '?'.
const AuthorCase kAuthors[] = {
    {"Unset", std::nullopt, {}, ""},
    {"Empty", "", {}, ""},
    {"FromEnvironment", "Ada Lovelace", {}, "Ada Lovelace"},
    {"TwentyCharacters", "ABCDEFGHIJKLMNOPQRST", {}, "ABCDEFGHIJKLMNOPQRST"},
    {"LongerIsCut", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}, "ABCDEFGHIJKLMNOPQRST",
     "A.KXS: warning: the author has 26 characters: the KX file keeps the first 20, \"ABCDEFGHIJKLMNOPQRST\"\n"},
    {"OptionOverEnvironment", "Ada", {"--author", "Grace Hopper"}, "Grace Hopper"},
    {"EmptyOptionOverEnvironment", "Ada", {"--author="}, ""},
    {"LongOptionIsCut", std::nullopt, {"--author=012345678901234567890"}, "01234567890123456789",
     "A.KXS: warning: the author has 21 characters: the KX file keeps the first 20, \"01234567890123456789\"\n"},
    // From the locale's encoding (UTF-8 here) to code page 437.
    {"LettersInCodePage437", "Zo\xC3\xAB", {}, "Zo\x89"},
    {"OptionConverted", std::nullopt, {"--author=M\xC3\xBCller \xE2\x82\xAC"}, "M\x81ller ?"},
    // Characters are counted, not bytes: 20 letters of two bytes each fit.
    {"TwentyTwoByteLetters", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
     {}, std::string(20, '\x82')},
};

void PrintTo(const AuthorCase& c, std::ostream* os) { *os << c.name; }

class CompileAuthor : public testing::TestWithParam<AuthorCase> {};

// The head's author field: each byte complemented, zero bytes behind.
TEST_P(CompileAuthor, EncodesTheAuthorIntoTheHead) {
  const AuthorCase& c = GetParam();
  TempDir dir;
  // No screen files are listed, so the KX file has no palette and no screens and is just the head
  // and the word for E, 49 bytes in all.
  dir.write("A.KXS", script({"T", "LARGE", ".", "E", "."}));
  std::vector<std::string> args = {"compile"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("A.KXS");
  const Result result = runKinetor(args, dir.path(), {{"KINETOR_AUTHOR", c.variable}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, c.err);
  const std::string kxBytes = TempDir::read(dir / "A.KX");
  ASSERT_EQ(kxBytes.size(), kxSize(0, 1));
  // Starts as 20 zero bytes, and only the letters are complemented: 'A', 0x41, is stored as 0xBE,
  // while the unused rest stays zero.
  std::string expected(20, '\0');
  for (std::size_t i = 0; i < c.expected.size(); ++i) expected[i] = static_cast<char>(~c.expected[i]);
  EXPECT_EQ(kxBytes.substr(22, 20), expected);
}

INSTANTIATE_TEST_SUITE_P(Author, CompileAuthor, testing::ValuesIn(kAuthors),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- examples

// The examples the build prepares, compiled in a copy so the build's own
// folder stays as the build left it.
class Examples : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = fs::path(KINETOR_BUILD_DIR) / "examples";
    for (const auto& entry : fs::directory_iterator(built)) {
      const std::string extension = entry.path().extension().string();
      // Only the sources are copied. KX files from the build stay behind, so each KX file a test
      // finds was written by that test.
      if (extension == ".KXS" || extension == ".SCI") fs::copy_file(entry.path(), dir_ / entry.path().filename().string());
    }
  }
  TempDir dir_;
};

TEST_F(Examples, WalkingManCompilesToTwoScreensAndFourteenWords) {
  const Result result = runKinetor({"compile", "WALK.KXS"}, dir_.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string kxBytes = TempDir::read(dir_ / "WALK.KX");
  // Spelled out in numbers and not through kxSize, so that a wrong constant there cannot agree
  // with itself: 128843 bytes.
  ASSERT_EQ(kxBytes.size(), 47u + 768u + 2u * 64000u + 28u);
  EXPECT_EQ(kxBytes[0], 2);
  EXPECT_EQ(kxBytes[1], 1);  // MEDIUM
  std::string title = "Walking man";
  for (char& c : title) c = static_cast<char>(~c);
  // Eleven complemented letters from offset 2 on, then a zero byte that is stored as it is.
  EXPECT_EQ(kxBytes.substr(2, 12), title + '\0');
  EXPECT_EQ(kxBytes[42], 2);
  EXPECT_EQ(word(kxBytes, 43), 14);
  const std::string walk1 = TempDir::read(dir_ / "WALK1.SCI");
  const std::string walk2 = TempDir::read(dir_ / "WALK2.SCI");
  // The one palette of the KX file is taken from the first screen file, where it stands behind 10
  // bytes.
  EXPECT_EQ(kxBytes.substr(47, 768), walk1.substr(10, 768));
  // Without a difference between the two screens, the next check could not tell the second from
  // the first.
  EXPECT_NE(walk1.substr(778), walk2.substr(778));
  // The screens follow each other without a gap, so the second starts 64000 bytes behind 815.
  EXPECT_EQ(kxBytes.substr(815 + 64000, 64000), walk2.substr(778, 64000));
  // A loop of ten rounds over the frames 1 to 8, stored as 0 to 7, then a delay of 50 and the end
  // command. Eight frames, two words each for the loop start and the delay, and one each for the
  // loop end and E make 14.
  const std::array<std::uint16_t, 14> expected = {0xFFFF, 10, 0, 1, 2, 3, 4, 5, 6, 7, 0xFFFE, 0xFFFD, 50, 0xFFFC};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(word(kxBytes, 815 + 128000 + 2 * i), expected[i]) << i;
}

TEST_F(Examples, EveryFormatCompilesAndTheFaultyOneIsReported) {
  const Result result =
      runKinetor({"compile", "CHECKERS.KXS", "TILES.KXS", "BROKEN.KXS", "WALK.KXS", "PALETTES.KXS"}, dir_.path());
  // BROKEN is the only script that fails; the warning for PALETTES leaves the status alone.
  EXPECT_EQ(result.status, 11);
  // CHECKERS's screens share a palette; PALETTES shows the warning on purpose.
  EXPECT_EQ(lines(result.err),
            (std::vector<std::string>{
                "BROKEN.KXS:8:5: error: INVALID SEQUENCE: 9: frame beyond the limit of 4", "    8 | 1 2 9",
                "      |     ^",
                "BROKEN.KXS:8:5: note: frames go from 1 to 4: one screen file is listed, and MEDIUM puts 4 on a screen",
                "PALETTES.KXS:7:1: warning: TILES.SCI: its palette differs from the one of CHECK1.SCI, which the KX "
                "file holds for every screen"}));
  const std::string checkers = TempDir::read(dir_ / "CHECKERS.KX");
  const std::string tiles = TempDir::read(dir_ / "TILES.KX");
  // Asserted before bytes 42 to 44 are read below.
  ASSERT_GE(checkers.size(), kHeadSize);
  ASSERT_GE(tiles.size(), kHeadSize);
  EXPECT_EQ(checkers[1], 0);  // LARGE
  // The size must follow from the file's own counts of screens and words in the head.
  EXPECT_EQ(checkers.size(), kxSize(checkers[42], word(checkers, 43)));
  EXPECT_EQ(checkers[42], 3);
  EXPECT_EQ(tiles[1], 2);  // SMALL
  EXPECT_EQ(tiles.size(), kxSize(1, word(tiles, 43)));
  EXPECT_EQ(tiles[42], 1);
  // WALK stands behind BROKEN in the arguments, so its file shows that the run went on after the
  // failure.
  EXPECT_TRUE(fs::exists(dir_ / "WALK.KX"));
  EXPECT_FALSE(fs::exists(dir_ / "BROKEN.KX"));
}

// Every script kinetor-script(5) shows compiles without a word said, and
// into the words the page says it does.
TEST(ScriptPage, EveryExampleCompilesIntoTheWordsItStates) {
  const std::string page = TempDir::read(fs::path(KINETOR_SOURCE_DIR) / "docs" / "kinetor-script.5.scd");
  ASSERT_FALSE(page.empty());
  constexpr std::string_view kFence = "```\n";
  constexpr std::string_view kStatement = "It compiles into ";
  constexpr std::string_view kWords = " words: ";
  int examples = 0;
  int withWords = 0;
  // The fences come in pairs. The body moves `at` behind the closing fence before anything can
  // `continue`, so the search at the top of the loop finds the next opening one and cannot mistake
  // a closing fence for it.
  for (std::size_t at = page.find(kFence); at != std::string::npos; at = page.find(kFence, at)) {
    const std::size_t start = at + kFence.size();
    const std::size_t end = page.find(kFence, start);
    ASSERT_NE(end, std::string::npos) << "a block without its end";
    at = end + kFence.size();
    const std::string example = page.substr(start, end - start);
    ++examples;
    TempDir dir;
    // The names the examples list, one palette for all.
    for (const char* screen : {"WALK1", "WALK2", "CHECK1", "CHECK2", "GRADIENT", "TILES"}) {
      dir.write(std::string(screen) + ".SCI", screenBytes(1));
    }
    dir.write("A.KXS", example);
    const Result result = runKinetor({"compile", "A.KXS"}, dir.path());
    EXPECT_EQ(result.status, 0) << example;
    EXPECT_EQ(result.err, "") << example;

    // "It compiles into 14 words: -1 10 ... -4." before the next block.
    const std::size_t next = page.find(kFence, at);
    const std::size_t statement = page.find(kStatement, at);
    // A statement behind the next fence belongs to a later example. After the last block `next` is
    // npos, the largest value, so any statement found still counts.
    if (statement == std::string::npos || statement > next) continue;
    const std::size_t countAt = statement + kStatement.size();
    const std::size_t stated = page.find(kWords, countAt);
    ASSERT_NE(stated, std::string::npos);
    std::vector<std::uint16_t> expected;
    const std::size_t stop = page.find(".\n", stated);
    std::istringstream list(page.substr(stated + kWords.size(), stop - stated - kWords.size()));
    // The page writes the commands as negative numbers: -1 becomes 0xFFFF and -4 becomes 0xFFFC.
    // Reading with >> also passes over line breaks within the list.
    for (int value; list >> value;) expected.push_back(static_cast<std::uint16_t>(value));
    // The number stated in the sentence must agree with the list that follows it.
    EXPECT_EQ(std::to_string(expected.size()), page.substr(countAt, stated - countAt)) << example;
    const std::string kx = TempDir::read(dir / "A.KX");
    ASSERT_GE(kx.size(), kHeadSize) << example;
    std::vector<std::uint16_t> words;
    // The words are the last part of the file, so the start is found from the end by the count at
    // byte 43, without knowing how many screens the example has.
    for (std::size_t word_at = kx.size() - 2 * word(kx, 43); word_at < kx.size(); word_at += 2) {
      words.push_back(word(kx, word_at));
    }
    EXPECT_EQ(words, expected) << example;
    ++withWords;
  }
  // Keeps the test from passing on nothing: if the page changed its fences or the wording of the
  // statement, the loop would find no examples or compare no words.
  EXPECT_GE(examples, 4);
  EXPECT_GE(withWords, 3);
}

// ---------------------------------------------------------------- disk failures

// In process, so that the host can be made to fail a call: the compile's own
// code stays the result and the disk failure behind it is named.
TEST(CompileScripts, ADiskFailureIsNamedBehindTheCompilesOwnCode) {
  struct Row {
    const char* name;
    platform::HostCall call;
    Language language;
    int status;
    // The text is checked only at both ends, so the detail between the compile's own message and
    // the disk failure may change freely.
    std::string first;  // the message's start
    std::string last;   // and its end
  };
  // A script that cannot be read has no title to offer, so the code is InvalidTitle and the disk
  // failure appears only in the brackets. Those follow the chosen language as well.
  const Row rows[] = {
      {"ScriptRead", platform::HostCall::Read, Language::English, InvalidTitle, "A.KXS: error: INVALID TITLE: ",
       " (DISK ERROR)\n"},
      {"ScriptReadItalian", platform::HostCall::Read, Language::Italian, InvalidTitle, "A.KXS: error: TITOLO ERRATO: ",
       " (ERRORE NEL DISCO)\n"},
      {"KxWrite", platform::HostCall::Write, Language::English, OutputWriteError, "A.KXS: error: KX WRITING ERROR: ",
       " (DISK ERROR)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("P.SCI", screenBytes(1));
    dir.write("A.KXS", script({"T", "LARGE", "P", ".", "1", "."}));
    // Declared after `dir`, so it is destroyed first and the process has left the directory before
    // that is removed.
    test::ScopedWorkingDirectory inDir(dir.path());
    platform::PosixDos dos;
    // Set before the compile starts, so the failure meets the reading of the script or the writing
    // of the KX file, depending on the row.
    dos.injectHostError(row.call, 1, EIO);
    CompileOptions options;
    options.language = row.language;
    options.files = {"A.KXS"};
    // fclose as the deleter closes the file on every way out of the loop body, also when an ASSERT
    // returns early. A null pointer does not call it.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> diagnostics(std::tmpfile(), &std::fclose);
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(compileScripts(options, dos, diagnostics.get(), false), row.status);
    std::string message(4096, '\0');
    // A stream that was written to must be repositioned before it is read, and the text is wanted
    // from its start.
    std::rewind(diagnostics.get());
    // The buffer is then cut to the number of bytes read, so the padding of zero bytes cannot
    // spoil the comparison of the end.
    message.resize(std::fread(message.data(), 1, message.size(), diagnostics.get()));
    EXPECT_EQ(message.rfind(row.first, 0), 0u) << message;
    // Guards the subtraction below, which is unsigned and would wrap for a shorter message.
    ASSERT_GE(message.size(), row.last.size());
    EXPECT_EQ(message.substr(message.size() - row.last.size()), row.last) << message;
  }
}

// ---------------------------------------------------------------- formatting

TEST(DiagnosticFormat, ColourAndTheFormsOfAMessage) {
  struct Row {
    const char* name;
    compiler::Diagnostic diagnostic;
    bool colour;
    std::string expected;
  };
  // The line number is set in five places and the bar moves right for longer numbers, with the
  // caret line following. Control bytes become '?', so text from a script cannot send commands to
  // the terminal, and letters of code page 437 are turned into UTF-8: 0x82 is shown as é. Each
  // shown character still takes one column, which keeps the caret in place.
  const Row rows[] = {
      {"NoLineNoQuote", {0, "", 0, 0, "WALK.KXS: missing", ""}, false, "WALK.KXS: error: FILE NOT FOUND: WALK.KXS: missing\n"},
      {"NoDetail", {3, "", 0, 0, "", ""}, false, "WALK.KXS:3: error: FILE NOT FOUND\n"},
      {"LineWithoutColumn", {3, "abc", 0, 0, "d", ""}, false, "WALK.KXS:3: error: FILE NOT FOUND: d\n    3 | abc\n"},
      {"CaretAtEndOfLongToken", {12345, "x 6501", 3, 4, "d", ""}, false,
       "WALK.KXS:12345:3: error: FILE NOT FOUND: d\n12345 | x 6501\n      |   ^~~~\n"},
      {"CaretUnderASixDigitLine", {123456, "x 9", 3, 1, "d", ""}, false,
       "WALK.KXS:123456:3: error: FILE NOT FOUND: d\n123456 | x 9\n       |   ^\n"},
      {"ControlBytesShownAsQuestionMarks", {2, "\033[2J 9", 6, 1, "\033]0;x\007: bad", ""}, false,
       "WALK.KXS:2:6: error: FILE NOT FOUND: ?]0;x?: bad\n    2 | ?[2J 9\n      |      ^\n"},
      {"DosLettersShownAsTheirGlyphs", {2, "\x82 9", 3, 1, "\x9B[2J: bad", ""}, false,
       "WALK.KXS:2:3: error: FILE NOT FOUND: \u00A2[2J: bad\n    2 | \u00E9 9\n      |   ^\n"},
      {"Coloured", {2, "1 9", 3, 1, "9: why", ""}, true,
       "\033[1mWALK.KXS:2:3:\033[0m \033[1;31merror:\033[0m FILE NOT FOUND: 9: why\n    2 | 1 9\n"
       "      |   \033[1;32m^\033[0m\n"},
      {"HintAsANoteAtThePlace", {2, "D 30", 1, 1, "D: why", "write D30"}, false,
       "WALK.KXS:2:1: error: FILE NOT FOUND: D: why\n    2 | D 30\n      | ^\nWALK.KXS:2:1: note: write D30\n"},
      {"ColouredHint", {0, "", 0, 0, "", "fix"}, true,
       "\033[1mWALK.KXS:\033[0m \033[1;31merror:\033[0m FILE NOT FOUND\n"
       "\033[1mWALK.KXS:\033[0m \033[1;36mnote:\033[0m fix\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(formatDiagnostic("WALK.KXS", "FILE NOT FOUND", row.diagnostic, row.colour), row.expected) << row.name;
  }
  // A warning is one line, its DOS text shown as on an error.
  EXPECT_EQ(formatWarning("WALK.KXS", {5, 3, "4x: why"}, false), "WALK.KXS:5:3: warning: 4x: why\n");
  EXPECT_EQ(formatWarning("WALK.KXS", {0, 0, "\x82\033"}, true),
            "\033[1mWALK.KXS:\033[0m \033[1;35mwarning:\033[0m \u00E9?\n");
}

// Auto colours a terminal only, and not a dumb one nor under NO_COLOR.
TEST(DiagnosticFormat, ColourChoice) {
  int terminal = -1, other = -1;
  // A pair of pseudo-terminal handles gives a real terminal to ask about even where the tests run
  // without one; the pipe is the counterpart that is none.
  ASSERT_EQ(::openpty(&terminal, &other, nullptr, nullptr, nullptr), 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  struct Row {
    ColourChoice choice;
    int fd;
    const char* term;
    // A null pointer means unset, "" means set but empty; the rows treat these two alike and only
    // a value such as "1" turns the colour off.
    const char* noColour;
    bool expected;
  };
  // Always holds against a pipe, a dumb terminal and NO_COLOR together, and Never holds against a
  // terminal that could show colour. Only Auto looks at the surroundings.
  const Row rows[] = {
      {ColourChoice::Auto, other, "xterm", nullptr, true},     {ColourChoice::Auto, other, "dumb", nullptr, false},
      {ColourChoice::Auto, other, "xterm", "1", false},        {ColourChoice::Auto, other, "xterm", "", true},
      {ColourChoice::Auto, pipeEnds[1], "xterm", nullptr, false}, {ColourChoice::Always, pipeEnds[1], "dumb", "1", true},
      {ColourChoice::Never, other, "xterm", nullptr, false},
  };
  for (const Row& row : rows) {
    ::setenv("TERM", row.term, 1);
    // These calls change the environment of the test process itself, so each row has to set or
    // clear the variable and cannot rely on what the row before left.
    if (row.noColour) {
      ::setenv("NO_COLOR", row.noColour, 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    EXPECT_EQ(wantsColour(row.choice, row.fd), row.expected) << row.term << " " << (row.noColour ? row.noColour : "-");
  }
  ::unsetenv("NO_COLOR");
  // Nothing owns these handles, so all four are closed by hand.
  for (int fd : {terminal, other, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

}  // namespace
}  // namespace kinetor::cli
