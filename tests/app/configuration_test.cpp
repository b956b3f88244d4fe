/*
 * Checks how the editor and lister commands are read from a configuration file: the text rules,
 * the file's derived name, a read failure, and the choice among several places. In both tables a
 * row sets up the files, readConfiguration fills a fresh ToolCommands, and the two commands are
 * compared with the row's. TED and LIST as expected values mean that the command kept its default.
 * Both tables and the failure test end by checking that no DOS file is left open.
 */
#include "app/configuration.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include <filesystem>
#include <vector>

#include "support/fake_dos.h"
#include "support/temp_dir.h"

namespace kinetor::app {
namespace {

using dos::FakeDos;

struct FileCase {
  // Also the test's name suffix, so it must be unique in the table and hold only letters, digits
  // and underscores.
  const char* label;
  std::optional<std::string> content;  // nothing: no file
  std::string editor;
  std::string lister;
  std::uint8_t attribute = dos::kAttrArchive;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FileCase's namespace;
// otherwise failures show the row as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.label; }

const std::string k254(254, 'e');
// The change of letter marks where the split at 254 must fall.
const std::string k300 = std::string(254, 'e') + std::string(46, 'l');

class ConfigurationFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(ConfigurationFileTest, GivesTheCommandLines) {
  const FileCase& c = GetParam();
  FakeDos dos;
  dos.setProgramPath("C:\\UTIL\\KINETOR.EXE");
  if (c.content) dos.addFile("C:\\UTIL\\KINETOR.CFG", *c.content, c.attribute);
  ToolCommands commands;
  readConfiguration(dos, dos.programPath(), commands);
  EXPECT_EQ(commands.command(ExternalTool::Editor), c.editor);
  EXPECT_EQ(commands.command(ExternalTool::Lister), c.lister);
  EXPECT_EQ(dos.openFileCount(), 0);
}

// Lines are taken at most 254 characters at a time: in Line254ThenItsEnd only the line end is left
// for the second read, hence the empty lister, and 300 characters become 254 and 46. A zero byte
// cuts just its own line, so TY is still found, while Ctrl-Z ends the whole text and the lister
// stays LIST. An empty line replaces the default with an empty command; an empty file replaces
// nothing. The explicit lengths 12 and 11 carry the zero bytes into the strings.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationFileTest,
    testing::Values(
        FileCase{"NoFile", std::nullopt, "TED", "LIST"},
        FileCase{"Empty", "", "TED", "LIST"},
        FileCase{"OneLineWithEnd", "EDIT\n", "EDIT", "LIST"},
        FileCase{"OneLineWithoutEnd", "EDIT", "EDIT", "LIST"},
        FileCase{"TwoLines", "EDIT\nTYPE\n", "EDIT", "TYPE"},
        FileCase{"CrLf", "EDIT\r\nTYPE\r\n", "EDIT", "TYPE"},
        FileCase{"CarriageReturnInsideDropped", "ED\rIT\nTY\rPE", "EDIT", "TYPE"},
        FileCase{"LinesAfterTheSecondIgnored", "EDIT\nTYPE\nMORE\n", "EDIT", "TYPE"},
        FileCase{"EmptyFirstLine", "\nTYPE\n", "", "TYPE"},
        FileCase{"BlanksKept", "  EDIT /R \n TYPE\n", "  EDIT /R ", " TYPE"},
        FileCase{"Line254ThenItsEnd", k254 + "\nTYPE\n", k254, ""},
        FileCase{"LongLineSplit", k300 + "\nTYPE\n", k254, std::string(46, 'l')},
        FileCase{"ZeroByteEndsText", std::string("ED\0IT\nTY\0PE\n", 12), "ED", "TY"},
        FileCase{"ZeroFirstByte", std::string("\0EDIT\nTYPE\n", 11), "", "TYPE"},
        FileCase{"CtrlZEndsText", "EDIT\x1AX\nTYPE\n", "EDIT", "LIST"},
        FileCase{"ReadOnlyNotRead", "EDIT\nTYPE\n", "TED", "LIST", dos::kAttrReadOnly | dos::kAttrArchive}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); });

// No dot is looked for: ANIMATE loses ATE and becomes ANIMCFG, and a path of fewer than three
// characters loses nothing.
TEST(ConfigurationName, DropsThreeCharactersAndAppendsCfg) {
  const struct {
    const char* programPath;
    const char* name;
  } rows[] = {
      {"D:\\UTIL\\ANIM.EXE", "D:\\UTIL\\ANIM.CFG"},
      {"D:\\UTIL\\ANIMATE", "D:\\UTIL\\ANIMCFG"},
      {"AB", "ABCFG"},
      {"", "CFG"},
  };
  for (const auto& row : rows) EXPECT_EQ(configurationName(row.programPath), row.name) << row.programPath;
}

TEST(Configuration, ProgramWithoutExtensionReadsTheShortenedName) {
  FakeDos dos;
  dos.addFile("C:\\UTIL\\ANIMCFG", "EDIT\n");
  // A decoy, found only if the extension were appended to the full name.
  dos.addFile("C:\\UTIL\\ANIMATE.CFG", "WRONG\n");
  ToolCommands commands;
  readConfiguration(dos, "C:\\UTIL\\ANIMATE", commands);
  EXPECT_EQ(commands.command(ExternalTool::Editor), "EDIT");
}

TEST(Configuration, DiskErrorKeepsWhatWasReadAndClosesTheFile) {
  FakeDos dos;
  std::vector<std::uint16_t> statuses;
  const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t status) { statuses.push_back(status); });
  dos.addFile("C:\\KINETOR.CFG", "EDIT\nTYPE\n");
  // The first read delivers EDIT and the second fails, so the lister alone keeps its default and
  // one status is recorded.
  dos.injectFault(FakeDos::Operation::ReadLine, 2);
  ToolCommands commands;
  readConfiguration(dos, "C:\\KINETOR.EXE", commands);
  EXPECT_EQ(commands.command(ExternalTool::Editor), "EDIT");
  EXPECT_EQ(commands.command(ExternalTool::Lister), "LIST");
  EXPECT_EQ(statuses.size(), 1u);
  EXPECT_EQ(dos.openFileCount(), 0);
}

// Where the file is found: beside the program (the DOS services), else the
// user's file, else the system's; the first that exists decides, read or not.
struct PlaceCase {
  const char* label;
  std::optional<std::string> beside, user, system;  // nothing: no file there
  bool besideReadOnly = false, userReadOnly = false, systemReadOnly = false;
  std::string editor, lister;
  // Last and defaulted, so other rows can omit it. A row that sets it leaves user empty, since the
  // test would otherwise write to the same path.
  bool userIsFifo = false;  // a FIFO stands at the user's file
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.label; }

class ConfigurationPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(ConfigurationPlaceTest, ReadsTheFirstFileThatExists) {
  const PlaceCase& c = GetParam();
  FakeDos dos;
  dos.setProgramPath("C:\\UTIL\\KINETOR.EXE");
  if (c.beside) {
    dos.addFile("C:\\UTIL\\KINETOR.CFG", *c.beside,
                c.besideReadOnly ? dos::kAttrReadOnly | dos::kAttrArchive : dos::kAttrArchive);
  }
  test::TempDir host;
  // Gives the path even when nothing is written, so an absent file is still offered as a place.
  // Write permission goes only after the content is in.
  const auto place = [&](const std::optional<std::string>& content, bool readOnly, const char* relative) {
    const std::filesystem::path path = host / relative;
    if (content) {
      host.write(relative, *content);
      if (readOnly) std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    }
    return path.string();
  };
  // Opening a FIFO that has no writer normally blocks, so a reader that took it for a plain file
  // would hang here.
  if (c.userIsFifo) {
    host.makeDirectory("config/kinetor");
    ASSERT_EQ(::mkfifo((host / "config/kinetor/kinetor.cfg").c_str(), 0600), 0);
  }
  // The order is the order of search. The flags differ as the read-only rows do: a read-only user
  // file is not read, a read-only system file is.
  const std::vector<platform::HostConfigurationPlace> places = {
      {place(c.user, c.userReadOnly, "config/kinetor/kinetor.cfg"), true},
      {place(c.system, c.systemReadOnly, "etc/kinetor.cfg"), false},
  };
  ToolCommands commands;
  readConfiguration(dos, dos.programPath(), commands, places);
  EXPECT_EQ(commands.command(ExternalTool::Editor), c.editor);
  EXPECT_EQ(commands.command(ExternalTool::Lister), c.lister);
  EXPECT_EQ(dos.openFileCount(), 0);
}

// A file that exists ends the search even if it yields nothing: a read-only or empty user file
// gives TED and LIST, not SYSTEM. The FIFO row falls through to the system's file instead.
// UserFileReadAsDosText shows the same text rules outside the DOS services: the inner carriage
// return goes, giving USER, and Ctrl-Z leaves U.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationPlaceTest,
    testing::Values(
        PlaceCase{"BesideTheProgramFirst", "BESIDE\nB\n", "USER\nU\n", "SYSTEM\nS\n", false, false, false,
                  "BESIDE", "B"},
        PlaceCase{"UserWhenNoneBeside", std::nullopt, "USER\nU\n", "SYSTEM\nS\n", false, false, false, "USER",
                  "U"},
        PlaceCase{"SystemWhenNoUserFile", std::nullopt, std::nullopt, "SYSTEM\nS\n", false, false, false, "SYSTEM",
                  "S"},
        PlaceCase{"NoneGivesTheDefaults", std::nullopt, std::nullopt, std::nullopt, false, false, false, "TED",
                  "LIST"},
        PlaceCase{"ReadOnlyBesideTheProgramGivesTheDefaults", "BESIDE\nB\n", "USER\nU\n", "SYSTEM\nS\n", true,
                  false, false, "TED", "LIST"},
        PlaceCase{"ReadOnlyUserFileGivesTheDefaults", std::nullopt, "USER\nU\n", "SYSTEM\nS\n", false, true,
                  false, "TED", "LIST"},
        PlaceCase{"ReadOnlySystemFileIsRead", std::nullopt, std::nullopt, "SYSTEM\nS\n", false, false, true,
                  "SYSTEM", "S"},
        PlaceCase{"UserFileReadAsDosText", std::nullopt, "US\rER\r\nU\x1A\nMORE\n", std::nullopt, false, false,
                  false, "USER", "U"},
        PlaceCase{"UserFifoCountsAsNone", std::nullopt, std::nullopt, "SYSTEM\nS\n", false, false, false, "SYSTEM",
                  "S", true},
        PlaceCase{"EmptyUserFileStillDecides", std::nullopt, "", "SYSTEM\nS\n", false, false, false, "TED",
                  "LIST"}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kinetor::app
