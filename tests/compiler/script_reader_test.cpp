/*
 * Runs small scripts through compileScript on a FakeDos and checks the code it returns, the
 * diagnostic and compiler record it leaves behind, and the KX file it writes or leaves alone.
 * Accepted and faulty layouts go through one table and one parameterised test; the tests behind it
 * look closer at sequence words, warnings, names, titles and failed reads. Results are read from
 * the CompilerState after the call, while a setting such as warningMode has to be in it before.
 * The last test calls parseFormat on its own.
 */
#include "compiler/script_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/sequence_compiler.h"
#include "compiler_fixtures.h"
#include "support/fake_dos.h"

namespace kinetor::compiler {
namespace {

using dos::FakeDos;
using testing::kWalkScript;
using testing::newState;
using testing::screenFile;

// Only the first sequenceLength entries belong to the compiled sequence, so whatever stands behind
// them in the array must stay out of a comparison.
std::vector<int> words(const CompilerState& state) {
  return std::vector<int>(state.sequence.begin(), state.sequence.begin() + state.sequenceLength);
}

struct ScriptCase {
  std::string name;
  std::string script;
  MessageCode code;
  int line = 0;        // of the diagnostic, when the code is not 0
  std::string detail;  // checked when not empty
};

// Gives the names without the line that ends the list, which the caller adds: a count of 2 gives
// S1 and S2, each with its line feed.
std::string namesList(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) list += "S" + std::to_string(i) + "\n";
  return list;
}

ScriptCase ok(std::string name, std::string script) {
  return {std::move(name), std::move(script), NoMessage, 0, ""};
}
// An empty detail leaves the wording open, as in the LongerWord row, but code and line are still
// checked.
ScriptCase fault(std::string name, std::string script, MessageCode code, int line, std::string detail) {
  return {std::move(name), std::move(script), code, line, std::move(detail)};
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScriptCase. Without it a failure would print the bytes of the struct instead of the row's name.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptLayout : public ::testing::TestWithParam<ScriptCase> {};

// The script is the only file on the disk, so a row that lists a screen and gets as far as loading
// it ends in ImageReadError; the rows that succeed list none.
TEST_P(ScriptLayout, GivesTheCodeOfTheFirstFault) {
  const ScriptCase& c = GetParam();
  FakeDos dos;
  dos.addFile("ANIM.KXS", c.script);
  auto state = newState();
  EXPECT_EQ(compileScript(*state, dos, "ANIM.KXS"), c.code) << state->diagnostic.detail;
  if (c.code != NoMessage) {
    EXPECT_EQ(state->diagnostic.line, c.line);
    if (!c.detail.empty()) {
      EXPECT_EQ(state->diagnostic.detail, c.detail);
    }
    // A fault must not leave even a part of an output file behind.
    EXPECT_EQ(dos.exists("ANIM.KX"), false);
  } else {
    EXPECT_EQ(dos.exists("ANIM.KX"), true);
  }
  // Checked for both outcomes: a compile that stops early has to close its files too.
  EXPECT_EQ(dos.openFileCount(), 0);
}

const std::string k300 = std::string(300, 'A');

INSTANTIATE_TEST_SUITE_P(
    Compile, ScriptLayout,
    ::testing::Values(
        fault("Empty", "", InvalidTitle, 0, "no title line"),
        fault("OnlyComments", ">one\n>two\n", InvalidTitle, 2, "no title line"),
        fault("EmptyTitleThenNothing", "\n", InvalidFormat, 1, "no format line"),
        fault("EmptyFormatLine", "T\n\n", InvalidFormat, 2,
                   "an empty line: not LARGE, MEDIUM or SMALL"),
        ok("SmallLetters", "T\nsmall\n.\n.\n"),
        ok("MixedLetters", "T\nLarge\n.\n.\n"),
        fault("BlankBefore", "T\n MEDIUM\n", InvalidFormat, 2, " MEDIUM: not LARGE, MEDIUM or SMALL"),
        fault("BlankBehind", "T\nMEDIUM \n", InvalidFormat, 2, "MEDIUM : not LARGE, MEDIUM or SMALL"),
        fault("LongerWord", "T\nMEDIUMS\n", InvalidFormat, 2, ""),
        fault("FormatOnLastLineWithoutLineFeed", "T\nMEDIUM", InvalidFormat, 2,
                   "MEDIU: not LARGE, MEDIUM or SMALL (a line without a line end loses its last character)"),
        fault("ZeroByteEndsFormatText", std::string("T\nLARGE\0\n", 9), InvalidFormat, 2,
                   "LARG: not LARGE, MEDIUM or SMALL"),
        fault("ZeroByteLineStillEndsAtItsLineFeed", std::string("T\0x\nLARGE \n", 11), InvalidFormat, 2,
              "LARGE : not LARGE, MEDIUM or SMALL"),
        // A line is a C string: the name is the text before the zero byte,
        // less its last character, whatever follows it.
        fault("ZeroByteEndsAScreenName", std::string("T\nLARGE\ns1X\0junk\n.\n.\n", 21), ImageReadError, 3,
              "s1.SCI: missing"),
        ok("FormatAfterCommentsAndCarriageReturns", ">c\r\nT\r\n>c\r\nSMALL\r\n.\r\n.\r\n"),
        fault("ImageListWithoutEndLine", "T\nMEDIUM\nWALK1\n", ImageNamesError, 3,
                   "the image list has no end line"),
        fault("ImageNameOnLastLineWithoutLineFeed", "T\nMEDIUM\nWALK1", ImageNamesError, 3, ""),
        fault("SequenceWithoutEndLine", "T\nMEDIUM\n.\nE\n", InvalidSequenceCharacter, 4,
                   "the sequence has no end line"),
        fault("ControlZEndsTheText", "T\nLARGE\n.\nE\n\x1a.\n", InvalidSequenceCharacter, 4, ""),
        ok("EndLineWithoutLineFeed", "T\nLARGE\n.\nE\n."),
        ok("TextBehindTheEndLineIgnored", "T\nLARGE\n.\n.\n[[[ x\n\x1agarbage"),
        fault("FrameWithoutScreens", "T\nMEDIUM\n.\n1\n.\n", InvalidSequence, 4,
                   "1: no screen files listed, so no frame numbers"),
        ok("CommentsInEverySection", ">a\nT\n>b\nLARGE\n>c\n.\n>d 1 x\nE\n>e\n.\n"),
        // An empty line right behind the format line ends the list: the
        // names behind it are read as sequence lines.
        fault("EmptyLineEndsImageList", "T\nLARGE\n\nWALK1\n.\n", InvalidSequence, 4,
                   "WALK1: not a frame number or command"),
        ok("DotNameEndsImageList", "T\nLARGE\n..\\WALK1\n.\n"),
        fault("TwentyThreeNames", "T\nLARGE\n" + namesList(23) + ".\n.\n", ImageNamesError, 25,
                   "more than 22 screen files"),
        fault("NameTooLongForItsSlot", "T\nLARGE\n" + std::string(251, 'N') + "\n.\n.\n",
                   ImageNamesError, 3, "a screen file name of 251 characters, at most 250 fit"),
        // A 254-character piece of a longer line is a line of its own, of
        // the same physical line.
        fault("LongTitleRunsIntoFormat", k300 + "\nLARGE\n", InvalidFormat, 1,
                   std::string(46, 'A') + ": not LARGE, MEDIUM or SMALL"),
        fault("TitleOf254SplitsBeforeItsLineFeed", std::string(254, 'A') + "\nLARGE\n",
                   InvalidFormat, 1, "an empty line: not LARGE, MEDIUM or SMALL"),
        fault("FaultInSecondPieceOfSequenceLine",
                   "T\nLARGE\n.\n" + [] {
                     std::string s;
                     for (int i = 0; i < 200; ++i) s += "E ";
                     return s;
                   }() + "x\nE\n.\n",
                   InvalidSequence, 4, "x: not a frame number or command")),
    [](const auto& info) { return info.param.name; });

TEST(ScriptReader, ExampleWalkScriptCompilesToFourteenWords) {
  FakeDos dos;
  dos.addFile("WALK.KXS", kWalkScript);
  dos.addFile("WALK1.SCI", screenFile(1));
  dos.addFile("WALK2.SCI", screenFile(2));
  auto state = newState();
  ASSERT_EQ(compileScript(*state, dos, "WALK.KXS"), NoMessage) << state->diagnostic.detail;
  EXPECT_EQ(state->format, kx::Medium);
  EXPECT_EQ(state->screenCount, 2);
  EXPECT_STREQ(state->imageNames[0], "WALK1.SCI");
  EXPECT_STREQ(state->imageNames[1], "WALK2.SCI");
  EXPECT_STREQ(state->outputName, "WALK.KX");
  // Frame numbers are stored from zero, so 1 to 8 become 0 to 7. The loop's count of 10 stands
  // right behind the -1 that opens it, although the script gives it only at the closing bracket;
  // D50 becomes -3 and 50, and E becomes -4.
  EXPECT_EQ(words(*state), (std::vector<int>{-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4}));
  // The last 28 bytes are the fourteen words at two bytes each.
  EXPECT_EQ(dos.fileContent("WALK.KX")->size(), 47u + 768u + 2u * 64000u + 28u);
}

// The full-screen program's compile looks for no warning; a command line's
// gets them as data, in the script's order, whatever the language; under
// Fail the sound compile writes nothing.
TEST(ScriptReader, WarningsAreFoundOnlyWhenAskedAndFailKeepsTheOldFile) {
  const std::string script = "A title of more than twenty\nMEDIUM\nWALK1\nWALK2\n.\n[ 1x 2\n.\n";
  const std::string old = "the old KX file";
  struct Row {
    WarningMode mode;
    std::vector<std::pair<int, int>> places;  // line and column of each warning
    bool written;
  };
  const Row rows[] = {
      {WarningMode::Off, {}, true},
      {WarningMode::Collect, {{1, 21}, {4, 1}, {6, 1}, {6, 3}}, true},
      {WarningMode::Fail, {{1, 21}, {4, 1}, {6, 1}, {6, 3}}, false},
  };
  for (const Row& row : rows) {
    // Each mode needs a disk of its own, since a compile that writes replaces the old A.KX the
    // next row compares with.
    FakeDos dos;
    dos.addFile("A.KXS", script);
    dos.addFile("A.KX", old);
    dos.addFile("WALK1.SCI", screenFile(1));
    dos.addFile("WALK2.SCI", screenFile(2));
    auto state = newState();
    state->warningMode = row.mode;
    state->language = Language::Italian;
    // Fail returns NoMessage as well, so the return value does not tell whether a file was
    // written; keptBackByWarnings does.
    ASSERT_EQ(compileScript(*state, dos, "A.KXS"), NoMessage) << state->diagnostic.detail;
    std::vector<std::pair<int, int>> places;
    for (const Warning& warning : state->warnings) places.emplace_back(warning.line, warning.column);
    EXPECT_EQ(places, row.places);
    EXPECT_EQ(state->keptBackByWarnings, !row.written);
    EXPECT_EQ(*dos.fileContent("A.KX") != old, row.written);
  }
}

struct TitleCase {
  std::string line;   // the title line as it stands in the script
  std::string title;  // what the reader keeps
};

// The title is checked in the written file, not in the record. The row of 253 letters is the
// longest title that still fits one piece together with its line feed, 254 characters in all.
TEST(ScriptReader, TitleLosesItsLastCharacter) {
  const TitleCase cases[] = {
      {"Walking man\n", "Walking man"},
      {"\n", ""},
      {"Walking man\r\n", "Walking man"},
      {std::string("Walking\0man\n", 12), "Walkin"},  // a zero byte ends the text
      {std::string(253, 'A') + "\n", std::string(253, 'A')},
  };
  for (const auto& c : cases) {
    FakeDos dos;
    // The comment is read before the title and is longer than most of the titles here, so bytes of
    // it left in a line buffer would turn up behind a short title.
    dos.addFile("ANIM.KXS", ">comment line longer than the title\n" + c.line + "LARGE\n.\n.\n");
    auto state = newState();
    ASSERT_EQ(compileScript(*state, dos, "ANIM.KXS"), NoMessage) << state->diagnostic.detail;
    // The title is left encoded; decode what the reader kept.
    const std::string kxBytes = *dos.fileContent("ANIM.KX");
    std::string field = kxBytes.substr(2, 20);
    std::string decoded;
    for (char ch : field) {
      // The padding is plain zero, not complemented, so the first zero byte marks the end of the
      // title.
      if (ch == '\0') break;
      decoded += static_cast<char>(~ch);
    }
    // The field holds 20 characters, so of the 253 letters only the first 20 come back.
    EXPECT_EQ(decoded, c.title.substr(0, 20));
    // Nothing of the comment or of the line's tail shows behind the title.
    EXPECT_EQ(field.substr(std::min<std::size_t>(c.title.size(), 20)),
              std::string(20 - std::min<std::size_t>(c.title.size(), 20), '\0'));
  }
}

// The extension is added even to a name that has one, so PIC.SCI becomes PIC.SCI.SCI. The comment
// between the names takes no slot, and 250 characters is the longest name accepted; the empty line
// behind it ends the list.
TEST(ScriptReader, ImageNamesGetTheirExtensionAndSlots) {
  FakeDos dos;
  dos.addFile("ANIM.KXS", "T\nLARGE\nPIC.SCI\n>not a name\n" + std::string(250, 'N') + "\n\n.\n");
  auto state = newState();
  // No screen file exists, so the compile fails at the first name. The list has been read in full
  // by then, which is why both slots can be checked afterwards.
  EXPECT_EQ(compileScript(*state, dos, "ANIM.KXS"), ImageReadError);
  EXPECT_EQ(state->screenCount, 2);
  EXPECT_STREQ(state->imageNames[0], "PIC.SCI.SCI");
  EXPECT_EQ(std::string(state->imageNames[1]), std::string(250, 'N') + ".SCI");
  EXPECT_EQ(state->diagnostic.detail, "PIC.SCI.SCI: missing");
  EXPECT_EQ(state->diagnostic.line, 3);
  EXPECT_EQ(state->diagnostic.lineText, "PIC.SCI");
}

TEST(ScriptReader, TwentyTwoNamesFitTheList) {
  FakeDos dos;
  dos.addFile("ANIM.KXS", "T\nSMALL\n" + namesList(22) + ".\n352\n.\n");
  // Every listed screen needs its file, although the sequence shows one frame only. That frame,
  // 352, is stored from zero as 351.
  for (int i = 1; i <= 22; ++i) dos.addFile("S" + std::to_string(i) + ".SCI", screenFile(i));
  auto state = newState();
  ASSERT_EQ(compileScript(*state, dos, "ANIM.KXS"), NoMessage) << state->diagnostic.detail;
  EXPECT_EQ(state->screenCount, 22);
  EXPECT_EQ(words(*state), std::vector<int>{351});
}

TEST(ScriptReader, ScriptThatCannotBeOpenedGivesFileNotFound) {
  FakeDos dos;
  dos.addFile("LOCKED.KXS", kWalkScript, dos::kAttrArchive | dos::kAttrReadOnly);
  dos.addFile("LOCKED.KX", "old");
  auto state = newState();
  EXPECT_EQ(compileScript(*state, dos, "NOPE.KXS"), FileNotFound);
  EXPECT_EQ(state->diagnostic.detail, "NOPE.KXS: missing");
  // A read-only script exists but gets the same code as a missing one; only the detail tells them
  // apart.
  EXPECT_EQ(compileScript(*state, dos, "LOCKED.KXS"), FileNotFound);
  EXPECT_EQ(state->diagnostic.detail, "LOCKED.KXS: read-only");
  EXPECT_EQ(dos.fileContent("LOCKED.KX"), "old");
  EXPECT_EQ(compileScript(*state, dos, std::string(300, 'A')), FileNotFound);
}

TEST(ScriptReader, FailedReadCountsAsTheEndOfTheText) {
  // The nth line read fails: the section it falls in ends as if the text did.
  const MessageCode byRead[] = {InvalidTitle, InvalidFormat, ImageNamesError, InvalidSequenceCharacter,
                                InvalidSequenceCharacter};
  for (int nth = 1; nth <= 5; ++nth) {
    FakeDos dos;
    dos.addFile("ANIM.KXS", "T\nLARGE\n.\nE\nE\n.\n");
    dos.addFile("ANIM.KX", "old");
    // Reads count from 1 and go title, format, end of the image list, then the sequence lines. The
    // fourth and fifth therefore both fall in the sequence and give the same code.
    dos.injectFault(FakeDos::Operation::ReadLine, nth);
    auto state = newState();
    EXPECT_EQ(compileScript(*state, dos, "ANIM.KXS"), byRead[nth - 1]) << "read " << nth;
    EXPECT_EQ(dos.fileContent("ANIM.KX"), "old");
    EXPECT_EQ(dos.openFileCount(), 0);
  }
}

// Both compiles share one record on purpose. The first leaves a loop open, which is accepted and
// keeps 0 as its count; if that loop outlived the compile, the bracket in the second script would
// close it instead of being a fault.
TEST(ScriptReader, EveryCompileStartsItsSequenceAfresh) {
  FakeDos dos;
  dos.addFile("OPEN.KXS", "T\nLARGE\n.\nE [\n.\n");
  dos.addFile("CLOSE.KXS", "T\nLARGE\n.\n]2\n.\n");
  auto state = newState();
  ASSERT_EQ(compileScript(*state, dos, "OPEN.KXS"), NoMessage);
  EXPECT_EQ(words(*state), (std::vector<int>{-4, -1, 0}));
  EXPECT_EQ(compileScript(*state, dos, "CLOSE.KXS"), InvalidSequence);
  EXPECT_EQ(state->diagnostic.detail, "]2: no loop is open");
  EXPECT_EQ(state->diagnostic.column, 1);
  EXPECT_EQ(state->diagnostic.lineText, "]2");
}

TEST(ScriptReader, OutputIsTheScriptNameLessItsLastCharacterInItsDirectory) {
  FakeDos dos;
  dos.addFile("C:\\SUB\\ANIM.KXS", "T\nLARGE\n.\n.\n");
  auto state = newState();
  ASSERT_EQ(compileScript(*state, dos, "C:\\SUB\\ANIM.KXS"), NoMessage);
  // Only the final S goes and the path stays in front, so the output lands beside the script.
  EXPECT_STREQ(state->outputName, "C:\\SUB\\ANIM.KX");
  EXPECT_TRUE(dos.exists("C:\\SUB\\ANIM.KX"));
}

TEST(ParseFormat, KeywordsInEitherCaseOnly) {
  const std::pair<std::string, int> cases[] = {
      {"LARGE", kx::Large}, {"medium", kx::Medium}, {"SmAlL", kx::Small}, {"LARGE ", -1}, {"LARG", -1},
      {"", -1},         {"L\xC1RGE", -1},  // a byte that is a letter in no ASCII case
  };
  for (const auto& [text, expected] : cases) {
    kx::ImageFormat format = kx::Large;
    const bool known = parseFormat(text, format);
    // An unknown word is folded into -1, so one comparison covers both the return value and the
    // format. The byte C1 in the last row is an A with its top bit set, which a comparison that
    // masks bits would take for the letter.
    EXPECT_EQ(known ? static_cast<int>(format) : -1, expected) << text;
  }
}

}  // namespace
}  // namespace kinetor::compiler
