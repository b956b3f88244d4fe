/*
 * Checks the drive question, the current-directory line and the entering of a directory, on the
 * browser harness. Drive changes go through queued keys: the harness lists, sorts and browses
 * until the keys run out, and the test then reads the recorded commands, screen events and tones.
 * The directory line is drawn by a direct call on a prepared screen row. Entering a directory
 * takes two steps, first the command that browse returns and then the call that carries it out on
 * the selected record.
 */
#include "browser/drive_directory.h"

#include <gtest/gtest.h>

#include "browser/browser_harness.h"
#include "core/message_catalogue.h"

namespace kinetor::browser {
namespace {

using namespace terminal;  // the key constants

// One answer to the drive question and its outcome. NoMessage covers both a change of drive and a
// quiet cancel, so the test has to tell those apart by the key.
struct DriveAnswer {
  const char* title;
  KeyCode answer;
  std::uint8_t drive;  // current afterwards; C (2) is current before
  MessageCode message;
};

void PrintTo(const DriveAnswer& c, std::ostream* os) { *os << c.title; }

class DriveChangeTest : public ::testing::TestWithParam<DriveAnswer> {};

TEST_P(DriveChangeTest, AnswerDecides) {
  const DriveAnswer& c = GetParam();
  BrowserHarness h;
  h.addScripts(3);
  // The drives hold different script names, so the first record tells which one was listed: ON_A
  // on A, S001 on C.
  h.dos.addFile("A:\\ON_A.KXS", "");
  // Down moves to record 2, F3 asks the question and the third key answers it. After a change
  // browse returns and the harness lists again, so q goes to a second browse; otherwise the same
  // browse reads it. The read after q finds no key and ends the run.
  h.run({kKeyDown, kKeyF3, c.answer, 'q'});  // q: a key without an action

  EXPECT_EQ(h.dos.getCurrentDrive(), c.drive);
  const bool changed = h.commands == std::vector<CommandCode>{DriveChanged};
  // Esc and Enter cancel without a message, so they are excluded by name. Choosing C while C is
  // current still counts as a change and lists the drive again.
  const bool expectChange = c.message == NoMessage && c.answer != kKeyEsc && c.answer != kKeyEnter;
  EXPECT_EQ(changed, expectChange);
  if (!expectChange) {
    EXPECT_TRUE(h.commands.empty());
  }

  // The question was on view while the answer was awaited.
  const auto reads = h.backend.eventsOf(HeadlessBackend::EventKind::ReadKey);
  // Reads 0 and 1 took Down and F3, so read 2 is the one that waited for the answer, and its event
  // holds the screen of that moment.
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(BrowserHarness::trim(BrowserHarness::rowOf(reads[2].screen, 20, 37, 78)),
            promptText(Language::English, Prompt::NewDrive));

  const auto tones = h.backend.eventsOf(HeadlessBackend::EventKind::ToneStart);
  if (c.message == NoMessage) {
    EXPECT_TRUE(tones.empty());
  } else {
    ASSERT_EQ(tones.size(), 1u);  // reported at once, before the next key
    EXPECT_EQ(BrowserHarness::trim(BrowserHarness::rowOf(tones[0].screen, 20, 37, 78)),
              errorText(Language::English, c.message));
  }
  EXPECT_EQ(h.session.pendingMessage, NoMessage);
  if (!changed) {
    EXPECT_EQ(h.statusBox(), menuText(Language::English, MenuEntry::Help));
    EXPECT_EQ(h.state.selected, 2);  // back on the record F3 was pressed on
  } else {
    // The new drive's current directory is listed; nothing of the old
    // listing was tried as a directory there.
    EXPECT_EQ(std::string(recordText(h.entries, 1)), c.drive == 0 ? "ON_A     " : "S001     ");
    EXPECT_EQ(h.dos.callCount(dos::FakeDos::Operation::ChangeDirectory), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DriveChangeTest,
    ::testing::Values(DriveAnswer{"LowerCaseLetter", 'a', 0, NoMessage},
                      DriveAnswer{"UpperCaseLetter", 'A', 0, NoMessage},
                      DriveAnswer{"CurrentDrive", 'C', 2, NoMessage},
                      DriveAnswer{"Esc", kKeyEsc, 2, NoMessage},
                      DriveAnswer{"Enter", kKeyEnter, 2, NoMessage},
                      DriveAnswer{"Digit", '1', 2, InvalidCharacter},
                      DriveAnswer{"Space", ' ', 2, InvalidCharacter},
                      DriveAnswer{"FunctionKey", kKeyF1, 2, InvalidCharacter},
                      DriveAnswer{"BeyondTheDrives", 'D', 2, InvalidDrive},
                      DriveAnswer{"LastLetter", 'z', 2, InvalidDrive}),
    [](const auto& info) { return std::string(info.param.title); });

struct DirectoryLine {
  const char* title;
  std::string directory;  // below the root of C
  MessageCode pending;
  bool unreadable;
  std::string shown;
};

void PrintTo(const DirectoryLine& c, std::ostream* os) { *os << c.title; }

class CurrentDirectoryTest : public ::testing::TestWithParam<DirectoryLine> {};

TEST_P(CurrentDirectoryTest, LineShows) {
  const DirectoryLine& c = GetParam();
  BrowserHarness h;
  if (!c.directory.empty()) {
    h.dos.addDirectory("C:\\" + c.directory);
    ASSERT_EQ(h.dos.changeDirectory("C:\\" + c.directory), 0);
  }
  if (c.unreadable) h.dos.injectFault(dos::FakeDos::Operation::CurrentDirectory, 1);
  h.session.pendingMessage = c.pending;
  // Filling the row with x first shows which cells the call writes: the field must come out padded
  // with blanks to its full width, and the cells to its left must still be x.
  h.console.putText(1, kDirectoryRow, std::string(80, 'x'));
  showCurrentDirectory(h.context);
  std::string expected = c.shown;
  expected.resize(kDirectoryCells, ' ');
  EXPECT_EQ(h.row(kDirectoryRow, kDirectoryColumn, kDirectoryColumn + kDirectoryCells - 1), expected);
  EXPECT_EQ(h.row(kDirectoryRow, 1, kDirectoryColumn - 1), std::string(kDirectoryColumn - 1, 'x'));
}

// 3 + 36 + 6 = 45 characters, and one more.
const std::string k45 = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEF";
const std::string k46 = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFG";
const std::string kDeep = k46 + "\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";  // past 80 characters

// A pending disk or device error leaves just the drive on the line, as does a directory that
// cannot be read. A pending InvalidDrive does not shorten it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CurrentDirectoryTest,
    ::testing::Values(DirectoryLine{"Root", "", NoMessage, false, "C:\\"},
                      DirectoryLine{"FortyFiveShownWhole", k45, NoMessage, false, "C:\\" + k45},
                      DirectoryLine{"FortySixTooLong", k46, NoMessage, false, "TOO LONG !"},
                      DirectoryLine{"PastTheDosBufferTooLong", kDeep, NoMessage, false, "TOO LONG !"},
                      DirectoryLine{"DiskErrorPending", "ANIM", DiskError, false, "C:"},
                      DirectoryLine{"DeviceErrorPending", "ANIM", DeviceError, false, "C:"},
                      DirectoryLine{"OtherMessagePending", "ANIM", InvalidDrive, false, "C:\\ANIM"},
                      DirectoryLine{"Unreadable", "ANIM", NoMessage, true, "C:"}),
    [](const auto& info) { return std::string(info.param.title); });

// browse reports EnterDirectory without changing directory; enterSelectedDirectory does that, from
// the selected record. In B, record 1 is \.. and leads up to A.
TEST(EnterSelectedDirectory, IntoTheSubdirectoryAndBackUp) {
  BrowserHarness h;
  h.dos.addDirectory("C:\\A\\B");
  h.dos.addFile("C:\\A\\ONE.KXS", "");
  ASSERT_EQ(h.dos.changeDirectory("C:\\A\\B"), 0);
  h.run({kKeyEnter});  // B holds the parent record alone
  ASSERT_EQ(h.commands, std::vector<CommandCode>{EnterDirectory});
  enterSelectedDirectory(h.context);
  EXPECT_EQ(h.dos.getCurrentDirectory(), "C:\\A");

  // run appends to commands, so the first run's entry has to go before the next comparison.
  h.commands.clear();
  h.run(keys({times(kKeyDown, 2), {kKeyEnter}}));  // ONE, \.., \B
  ASSERT_EQ(h.commands, std::vector<CommandCode>{EnterDirectory});
  EXPECT_EQ(h.state.selected, 1);  // the new listing from its first record
  // The harness listed A again after the command, which put the selection back on record 1, a
  // script. Setting it to 3 points it at \B again before the directory is entered.
  h.state.selected = 3;
  enterSelectedDirectory(h.context);
  EXPECT_EQ(h.dos.getCurrentDirectory(), "C:\\A\\B");
}

}  // namespace
}  // namespace kinetor::browser
