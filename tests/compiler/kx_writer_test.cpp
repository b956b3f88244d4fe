/*
 * Each test puts scripts and generated screen files on a fake DOS drive, runs compileScript there
 * and examines the KX file that results. The expected bytes are assembled here independently of
 * the writer, from the same generated screen files. The failure tests photograph the whole drive
 * before the compile and compare it afterwards, so a damaged old output and a forgotten temporary
 * file both show up. Faults are injected by counting calls of one kind, which ties those tests to
 * the order in which the compiler opens, reads and writes.
 */
#include "compiler/kx_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiler_fixtures.h"
#include "support/fake_dos.h"

namespace kinetor::compiler {
namespace {

using dos::FakeDos;
using testing::kWalkScript;
using testing::newState;
using testing::paletteOf;
using testing::pixelsOf;
using testing::screenFile;

// Title and author take 20 bytes each. Callers complement the text first and pad afterwards, so
// the padding stays zero; the other order would turn it into 0xFF bytes.
std::string field(std::string text) {
  text.resize(20, '\0');
  return text;
}
// Flips all bits of each character, as the text stands in the file: 'W' is 0x57 and becomes 0xA8.
std::string complemented(std::string text) {
  for (char& c : text) c = static_cast<char>(~c);
  return text;
}

// The KX file as it must come out, built field by field.
std::string expectedKx(kx::ImageFormat format, const std::string& titleField, const std::string& authorField,
                       const std::vector<std::string>& screenFiles, const std::vector<int>& words) {
  // The head adds up to 47 bytes: 1 + 1 + 20 + 20 + 1 + 2 + 2. Title and author must arrive here
  // already encoded and 20 bytes long, or all the offsets behind them shift.
  std::string kxBytes;
  kxBytes += '\x02';
  kxBytes += static_cast<char>(format);
  kxBytes += titleField;
  kxBytes += authorField;
  kxBytes += static_cast<char>(screenFiles.size());
  // Low byte first: the 10000 words of a full sequence are 0x2710 and give 0x10, 0x27.
  kxBytes += static_cast<char>(words.size() & 0xFF);
  kxBytes += static_cast<char>(words.size() >> 8);
  kxBytes += std::string(2, '\0');
  // Without screens there is no palette either, so the sequence follows the head directly; three
  // words then make a file of 47 + 6 = 53 bytes.
  if (!screenFiles.empty()) kxBytes += paletteOf(screenFiles.front());
  for (const auto& file : screenFiles) kxBytes += pixelsOf(file);
  for (const int word : words) {
    // Negative command words come out in two's complement, low byte first: -4 gives FC FF and 10
    // gives 0A 00.
    kxBytes += static_cast<char>(word & 0xFF);
    kxBytes += static_cast<char>((word >> 8) & 0xFF);
  }
  return kxBytes;
}

// The author name is set only in this test; the layout cases below expect an author field of
// twenty zero bytes.
TEST(KxWriter, WalkExampleFieldByField) {
  FakeDos dos;
  dos.addFile("WALK.KXS", kWalkScript);
  dos.addFile("WALK1.SCI", screenFile(1));
  dos.addFile("WALK2.SCI", screenFile(2));
  auto state = newState();
  setAuthorName(*state, "Ann");
  ASSERT_EQ(compileScript(*state, dos, "WALK.KXS"), NoMessage) << state->diagnostic.detail;
  const std::string kxBytes = *dos.fileContent("WALK.KX");
  // The size must stop the test when wrong, because substr throws if its start lies behind the end
  // of the string.
  ASSERT_EQ(kxBytes.size(), kx::kxFileSize(2, 14));
  EXPECT_EQ(kxBytes.size(), 47u + 768u + 2u * 64000u + 28u);
  // The fourteen words follow the script: "[" and its count give -1, 10, the frames 1 to 8 become
  // 0 to 7, "]" gives -2, D50 gives -3, 50 and E gives -4. The count written behind the closing
  // bracket thus lands at the start of the loop.
  const std::string expected =
      expectedKx(kx::Medium, field(complemented("Walking man")), field(complemented("Ann")),
                 {screenFile(1), screenFile(2)}, {-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4});
  // Compare by part, so a failure says which.
  EXPECT_EQ(kxBytes.substr(0, 47), expected.substr(0, 47)) << "head";
  // The palette starts behind the 47-byte head, the screens at 47 + 768 = 815 and the sequence at
  // 815 + 128000 = 128815.
  EXPECT_EQ(kxBytes.substr(47, 768), expected.substr(47, 768)) << "palette";
  EXPECT_TRUE(kxBytes.compare(815, 128000, expected, 815, 128000) == 0) << "screens";
  EXPECT_EQ(kxBytes.substr(128815), expected.substr(128815)) << "sequence";
}

// One script with the parts of the KX file it must produce. The titleField is given in its final
// 20-byte form, because some cases expect bytes that padding and complementing alone would not
// produce.
struct LayoutCase {
  std::string name;
  std::string script;
  std::map<std::string, std::uint8_t> files;  // screen files by seed
  kx::ImageFormat format;
  std::string titleField;
  std::vector<std::string> listed;  // names of the screens expected, in order
  std::vector<int> words;
};
// GoogleTest finds this by argument type and prints the short name in place of the script and the
// screen map.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Spreads the tokens over several lines because a long line is read in pieces of 254 characters.
// One hundred times "1 " is 200 characters, so no token is near a cut.
std::string tokenLines(const std::string& token, int perLine, int lines) {
  std::string line;
  for (int i = 0; i < perLine; ++i) line += token + " ";
  std::string text;
  for (int i = 0; i < lines; ++i) text += line + "\n";
  return text;
}

class KxLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KxLayout, FileHoldsHeadPaletteScreensAndSequence) {
  const LayoutCase& c = GetParam();
  FakeDos dos;
  dos.addFile("ANIM.KXS", c.script);
  for (const auto& [name, seed] : c.files) dos.addFile(name, screenFile(seed));
  auto state = newState();
  ASSERT_EQ(compileScript(*state, dos, "ANIM.KXS"), NoMessage) << state->diagnostic.detail;
  std::vector<std::string> screens;
  // A name listed twice yields its screen twice, since the file stores one picture per list entry
  // and not per distinct file. The call to at() throws if a case lists a name that it did not put
  // on the drive.
  for (const auto& name : c.listed) screens.push_back(screenFile(c.files.at(name)));
  const std::string kxBytes = *dos.fileContent("ANIM.KX");
  EXPECT_EQ(kxBytes.size(), kx::kxFileSize(static_cast<std::uint32_t>(screens.size()),
                                  static_cast<std::uint32_t>(c.words.size())));
  EXPECT_TRUE(kxBytes == expectedKx(c.format, c.titleField, field(""), screens, c.words));
  EXPECT_EQ(dos.openFileCount(), 0);
}

// Frame numbers count from 1 in the script and from 0 in the file, so "2 1" gives 1, 0. In
// TitleWith0xFF the complement of 0xFF is a zero byte, and the expected field keeps "CD" behind it
// uncomplemented: the encoding ends at that zero. The literal is split before "CD" because C and D
// would otherwise be read as further hex digits of the escape.
INSTANTIATE_TEST_SUITE_P(
    Compile, KxLayout,
    ::testing::Values(
        LayoutCase{"NoScreens", "T\nLARGE\n.\nD5 E\n.\n", {}, kx::Large, field(complemented("T")), {}, {-3, 5, -4}},
        LayoutCase{"NoScreensNoSequence", "T\nSMALL\n.\n.\n", {}, kx::Small, field(complemented("T")), {}, {}},
        LayoutCase{"EmptySequenceEndsWithLastScreen", "T\nLARGE\nA\nB\n.\n.\n", {{"A.SCI", 1}, {"B.SCI", 2}},
                   kx::Large, field(complemented("T")), {"A.SCI", "B.SCI"}, {}},
        // The palette comes from the first file; the others' are not read.
        LayoutCase{"PaletteOfTheFirstFileOnly", "T\nLARGE\nB\nA\n.\n2 1\n.\n", {{"A.SCI", 1}, {"B.SCI", 2}},
                   kx::Large, field(complemented("T")), {"B.SCI", "A.SCI"}, {1, 0}},
        LayoutCase{"SameFileTwice", "T\nMEDIUM\nA\nA\n.\n8\n.\n", {{"A.SCI", 3}}, kx::Medium,
                   field(complemented("T")), {"A.SCI", "A.SCI"}, {7}},
        LayoutCase{"LowerCaseNameFindsItsFile", "T\nLARGE\nwalk1\n.\n1\n.\n", {{"WALK1.SCI", 4}}, kx::Large,
                   field(complemented("T")), {"WALK1.SCI"}, {0}},
        LayoutCase{"FullSequence", "T\nLARGE\nA\n.\n" + tokenLines("1", 100, 100) + ".\n", {{"A.SCI", 5}},
                   kx::Large, field(complemented("T")), {"A.SCI"}, std::vector<int>(10000, 0)},
        LayoutCase{"EmptyTitle", "\nLARGE\n.\n.\n", {}, kx::Large, field(""), {}, {}},
        LayoutCase{"TitleOfTwentyHasNoZeroByte", "ABCDEFGHIJKLMNOPQRST\nLARGE\n.\n.\n", {}, kx::Large,
                   complemented("ABCDEFGHIJKLMNOPQRST"), {}, {}},
        LayoutCase{"LongTitleCutToTwenty", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\nLARGE\n.\n.\n", {}, kx::Large,
                   complemented("ABCDEFGHIJKLMNOPQRST"), {}, {}},
        LayoutCase{"TitleWith0xFF", "AB\xFF" "CD\nLARGE\n.\n.\n", {}, kx::Large,
                   field(complemented("AB") + std::string(1, '\0') + "CD"), {}, {}}),
    [](const auto& info) { return info.param.name; });

// Everything in the current directory, by name and content.
std::map<std::string, std::string> driveContents(const FakeDos& dos) {
  // An entry without content, such as a directory, is recorded as "<dir>", so a file replaced by a
  // directory also counts as a change.
  std::map<std::string, std::string> files;
  for (const auto& name : dos.directoryNames("C:\\")) files[name] = dos.fileContent(name).value_or("<dir>");
  return files;
}

// The WALK example with an older WALK.KX in place.
struct WalkDrive {
  // Tests change the drive after construction and before compile(). The state lives as long as the
  // drive, so repeated calls also show what one compile leaves for the next.
  FakeDos dos;
  std::unique_ptr<CompilerState> state = newState();
  WalkDrive() {
    dos.addFile("WALK.KXS", kWalkScript);
    dos.addFile("WALK1.SCI", screenFile(1));
    dos.addFile("WALK2.SCI", screenFile(2));
    dos.addFile("WALK.KX", "the work of yesterday");
  }
  MessageCode compile() { return compileScript(*state, dos, "WALK.KXS"); }
};

struct ScreenFault {
  std::string name;
  std::string file;
  std::size_t size;  // 0: the file is missing
  std::uint8_t attribute;
  MessageCode code;
  std::string detail;
  int line;
};
void PrintTo(const ScreenFault& c, std::ostream* os) { *os << c.name; }

class ScreenFiles : public ::testing::TestWithParam<ScreenFault> {};

TEST_P(ScreenFiles, MustOpenAndHoldAWholeScreen) {
  const ScreenFault& c = GetParam();
  WalkDrive drive;
  // The good file goes first, so that size 0 leaves the name missing. The snapshot is taken after
  // this change, otherwise the test's own edit would count as damage.
  drive.dos.remove(c.file);
  if (c.size) drive.dos.addFile(c.file, screenFile(9, c.size), c.attribute);
  const auto before = driveContents(drive.dos);
  EXPECT_EQ(drive.compile(), c.code);
  if (c.code == NoMessage) {
    EXPECT_EQ(drive.dos.fileContent("WALK.KX")->size(), kx::kxFileSize(2, 14));
  } else {
    EXPECT_EQ(drive.state->diagnostic.detail, c.detail);
    EXPECT_EQ(drive.state->diagnostic.line, c.line);
    EXPECT_EQ(driveContents(drive.dos), before) << "the old KX file stays, nothing new appears";
  }
  EXPECT_EQ(drive.dos.openFileCount(), 0);
}

// The limit is tested from both sides: 64778 bytes pass and 64777 fail. A file of 700 bytes cannot
// even hold the 768-byte palette, yet gets the same message as one that is a single byte short.
INSTANTIATE_TEST_SUITE_P(
    Compile, ScreenFiles,
    ::testing::Values(
        ScreenFault{"ExactlyLongEnough", "WALK2.SCI", 64778, dos::kAttrArchive, NoMessage, "", 0},
        ScreenFault{"Longer", "WALK1.SCI", 70000, dos::kAttrArchive, NoMessage, "", 0},
        ScreenFault{"OneByteShort", "WALK2.SCI", 64777, dos::kAttrArchive, ImageReadError,
                    "WALK2.SCI: 64777 bytes long, needs 64778", 5},
        ScreenFault{"TooShortForThePalette", "WALK1.SCI", 700, dos::kAttrArchive, ImageReadError,
                    "WALK1.SCI: 700 bytes long, needs 64778", 4},
        ScreenFault{"SecondMissing", "WALK2.SCI", 0, dos::kAttrArchive, ImageReadError, "WALK2.SCI: missing", 5},
        ScreenFault{"ReadOnly", "WALK1.SCI", 64778, dos::kAttrArchive | dos::kAttrReadOnly, ImageReadError,
                    "WALK1.SCI: read-only", 4}),
    [](const auto& info) { return info.param.name; });

// Each block has its own drive, since a changed attribute, a directory or an injected fault would
// spoil the next one. The diagnostic names the obstacle if the drive shows one.
TEST(KxWriter, OutputThatCannotBeCreatedGivesTwoAndKeepsTheOldFile) {
  {
    WalkDrive drive;
    drive.dos.setAttribute("WALK.KX", dos::kAttrArchive | dos::kAttrReadOnly);
    EXPECT_EQ(drive.compile(), CannotCreateOutput);
    EXPECT_EQ(drive.state->diagnostic.detail, "WALK.KX: read-only");
    EXPECT_EQ(drive.dos.fileContent("WALK.KX"), "the work of yesterday");
  }
  {
    WalkDrive drive;
    // The file has to go before a directory can take its name.
    drive.dos.remove("WALK.KX");
    drive.dos.addDirectory("WALK.KX");
    EXPECT_EQ(drive.compile(), CannotCreateOutput);
    EXPECT_EQ(drive.state->diagnostic.detail, "WALK.KX: a directory");
  }
  {
    WalkDrive drive;
    drive.dos.injectFault(FakeDos::Operation::CreateReplacement, 1);
    const auto before = driveContents(drive.dos);
    EXPECT_EQ(drive.compile(), CannotCreateOutput);
    EXPECT_EQ(driveContents(drive.dos), before);
  }
  {
    // No KX file yet: its absence is no reason for the failure.
    WalkDrive drive;
    drive.dos.remove("WALK.KX");
    drive.dos.injectFault(FakeDos::Operation::CreateReplacement, 1);
    EXPECT_EQ(drive.compile(), CannotCreateOutput);
    EXPECT_EQ(drive.state->diagnostic.detail, "WALK.KX: cannot be created");
  }
}

// The WALK example makes 11 writes: 7 head fields, the palette, two screens
// and the sequence, then one commit.
constexpr int kWalkWrites = 11;

TEST(KxWriter, FailedWriteOrCommitLosesNoWork) {
  // Rounds 1 to 11 fail one write each, and round 12 lets all writes pass and fails the commit.
  // Even then the old file must survive, so it may not be touched before the commit succeeds.
  for (int nth = 1; nth <= kWalkWrites + 1; ++nth) {
    WalkDrive drive;
    const auto before = driveContents(drive.dos);
    if (nth <= kWalkWrites) {
      drive.dos.injectFault(FakeDos::Operation::Write, nth);
    } else {
      drive.dos.injectFault(FakeDos::Operation::Commit, 1);
    }
    EXPECT_EQ(drive.compile(), OutputWriteError) << "fault at write " << nth;
    EXPECT_EQ(driveContents(drive.dos), before) << "fault at write " << nth;
    EXPECT_EQ(drive.dos.openFileCount(), 0);
  }
  // A run without faults checks the count itself. If the writer gains or loses a write, this fails
  // and tells that the loop above no longer covers them all.
  WalkDrive drive;
  ASSERT_EQ(drive.compile(), NoMessage);
  EXPECT_EQ(drive.dos.callCount(FakeDos::Operation::Write), kWalkWrites);
}

TEST(KxWriter, FullDiskLosesNoWork) {
  const std::uint64_t size = kx::kxFileSize(2, 14);
  // The sizes lie at the borders between parts: 46 and 47 around the end of the head, 814 and 815
  // around the end of the palette, 64815 behind the first screen, and size - 28 where the sequence
  // starts. At 47 the head fits and the palette is the first part that does not.
  for (const std::uint64_t space : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{46}, std::uint64_t{47},
                                    std::uint64_t{814}, std::uint64_t{815}, std::uint64_t{64815},
                                    size - 28, size - 1}) {
    WalkDrive drive;
    const auto before = driveContents(drive.dos);
    drive.dos.setDiskSpace(space);
    EXPECT_EQ(drive.compile(), OutputWriteError) << space << " bytes free";
    EXPECT_EQ(driveContents(drive.dos), before) << space << " bytes free";
    EXPECT_EQ(drive.dos.openFileCount(), 0);
  }
  WalkDrive drive;
  // Exactly the 128843 bytes of the new file are enough, although the old WALK.KX is still on the
  // drive.
  drive.dos.setDiskSpace(size);
  EXPECT_EQ(drive.compile(), NoMessage);
  EXPECT_EQ(drive.dos.fileContent("WALK.KX")->size(), size);
}

// The screen buffer is the compile's one large allocation: without the
// memory for it the compile is NOT ENOUGH MEMORY, with nothing written and
// an older KX file kept.
TEST(KxWriter, NoMemoryForTheScreenBufferGivesOne) {
  FakeDos dos;
  dos.addFile("WALK.KXS", kWalkScript);
  dos.addFile("WALK1.SCI", screenFile(1));
  dos.addFile("WALK2.SCI", screenFile(2));
  dos.addFile("WALK.KX", "the work of yesterday");
  // One byte less than the 64000 of a screen.
  dos.setFreeMemory(63999);
  auto state = newState();
  EXPECT_EQ(compileScript(*state, dos, "WALK.KXS"), NotEnoughMemory);
  EXPECT_EQ(state->diagnostic.detail, "no memory for the 64000-byte screen buffer");
  EXPECT_EQ(dos.fileContent("WALK.KX"), "the work of yesterday");
  // The buffer must be obtained before the replacement file is created; with the steps swapped,
  // this count would be 1.
  EXPECT_EQ(dos.callCount(FakeDos::Operation::CreateReplacement), 0);
  // The same state and drive then succeed with one byte more, so the failed attempt leaves nothing
  // that hinders a second one.
  dos.setFreeMemory(64000);
  EXPECT_EQ(compileScript(*state, dos, "WALK.KXS"), NoMessage);
}

TEST(KxWriter, FailedNewFileLeavesNothingBehind) {
  WalkDrive drive;
  drive.dos.remove("WALK.KX");
  const auto before = driveContents(drive.dos);
  // The ninth write is the first screen, behind seven head fields and the palette. At that point
  // 47 + 768 = 815 bytes are out, which is the position the message reports.
  drive.dos.injectFault(FakeDos::Operation::Write, 9);
  EXPECT_EQ(drive.compile(), OutputWriteError);
  EXPECT_EQ(driveContents(drive.dos), before);
  EXPECT_EQ(drive.state->diagnostic.detail, "WALK.KX: writing failed at byte 815 (disk full?)");
}

TEST(KxWriter, ScreenFileIoFaultsGiveFour) {
  // The script is the first file opened; every seek and read is a screen file's.
  struct Case {
    FakeDos::Operation operation;
    int nth;
  };
  // Opens therefore count from 2 here. The example needs one palette and the pixels of two files,
  // and the seek and read cases go up to the third call.
  const Case cases[] = {{FakeDos::Operation::Open, 2}, {FakeDos::Operation::Open, 3},
                        {FakeDos::Operation::Seek, 1}, {FakeDos::Operation::Seek, 2},
                        {FakeDos::Operation::Seek, 3}, {FakeDos::Operation::Read, 1},
                        {FakeDos::Operation::Read, 2}, {FakeDos::Operation::Read, 3}};
  for (const auto& c : cases) {
    WalkDrive drive;
    const auto before = driveContents(drive.dos);
    drive.dos.injectFault(c.operation, c.nth);
    EXPECT_EQ(drive.compile(), ImageReadError) << static_cast<int>(c.operation) << " #" << c.nth;
    EXPECT_EQ(driveContents(drive.dos), before);
    EXPECT_EQ(drive.dos.openFileCount(), 0);
  }
}

TEST(KxWriter, OutputIsReproducible) {
  WalkDrive drive;
  ASSERT_EQ(drive.compile(), NoMessage);
  const std::string first = *drive.dos.fileContent("WALK.KX");
  // An earlier compile with a longer title and an open loop leaves nothing
  // that shows in the next one.
  drive.dos.addFile("OTHER.KXS", "A title longer than twenty\nSMALL\nWALK1\n.\n[ 16 [\n.\n");
  // This compile fails in the sequence, after its title, format and image name have been read into
  // the shared state.
  ASSERT_EQ(compileScript(*drive.state, drive.dos, "OTHER.KXS"), InvalidSequence);
  drive.dos.addFile("OPEN.KXS", "Another long title here\nSMALL\nWALK1\n.\n1 2 3 [ 4\n.\n");
  // A loop still open at the end is accepted, so this one succeeds and leaves a state with other
  // contents behind.
  ASSERT_EQ(compileScript(*drive.state, drive.dos, "OPEN.KXS"), NoMessage);
  ASSERT_EQ(drive.compile(), NoMessage);
  EXPECT_TRUE(*drive.dos.fileContent("WALK.KX") == first);
  // A new state, another file name and a script without the comment line must give the same bytes,
  // so none of these may find its way into the output.
  auto fresh = newState();
  drive.dos.addFile("SHORT.KXS", "Walking man\nMEDIUM\nWALK1\nWALK2\n.\n[ 1 2 3 4 5 6 7 8 ]10\nD50 E\n.\n");
  ASSERT_EQ(compileScript(*fresh, drive.dos, "SHORT.KXS"), NoMessage);
  EXPECT_TRUE(*drive.dos.fileContent("SHORT.KX") == first);
}

}  // namespace
}  // namespace kinetor::compiler
