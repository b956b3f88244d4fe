// The fixed screens on the headless console: the main screen, the StatusBox
// and its report, the help screen, the quit question and the exit screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console.h"
#include "support/headless_backend.h"
#include "screens/exit_screen.h"
#include "screens/help_screen.h"
#include "screens/quit_screen.h"
#include "screens/main_screen.h"
#include "core/message_catalogue.h"
#include "screens/status_box.h"
#include "support/screen_dump.h"

namespace kinetor::screens {
namespace {

using test::matchesGoldenFile;
using test::screenText;
using test::screensEqual;
using EventKind = terminal::HeadlessBackend::EventKind;

// KINETOR_SOURCE_DIR has to be defined as a string when this is compiled, since the path to the
// dumps is built from it.
std::string goldenPath(const std::string& name) {
  return std::string(KINETOR_SOURCE_DIR) + "/tests/screens/golden/" + name;
}

// The result is also part of the golden file names, as in main_screen_italian.txt, so changing a
// word here means renaming the dumps.
const char* languageName(Language language) {
  return language == Language::Italian ? "italian" : "english";
}

// GoogleTest builds a new fixture for each test, so no screen content, key or event passes from
// one test to another. Within a test the loops share one console and backend, which is why they
// redraw the screen and clear the events for each case.
class ScreensTest : public ::testing::Test {
 protected:
  ScreensTest() { console.setTextMode(); }

  // What the browser adds over the main screen: a page of entries, the
  // highlight bar and the path, so the tests see them left alone or restored.
  void drawBrowserContent() {
    console.putText(gridTextColumn(1), kGridFirstRow, "WALK     ");
    console.putText(gridTextColumn(2), kGridFirstRow + 2, "\\SUBDIR");
    // Writes attributes alone, so the entry name under the bar keeps its characters. The end
    // column is inclusive, which makes the bar 16 cells wide.
    console.fillCells(gridBarColumn(1), kGridFirstRow, gridBarColumn(1) + 15, kGridFirstRow, terminal::kAttrHighlight,
                      terminal::CellPlane::Attribute);
    console.putText(kPathColumn, kPathRow, "C:\\ANIM\\SCRIPTS");
  }

  // The StatusBox's 42 characters.
  std::string statusBox() const { return screenText(console.screen(), kStatusFirstColumn, kStatusRow, kStatusWidth); }

  // The box as it shows `text` centred: the blanks around it included.
  static std::string centred(std::string_view text, int firstColumn) {
    // firstColumn is a screen column, so the box's own first column is subtracted to get an index.
    // "F1  Help" at column 54 goes to index 54 - 37 = 17, leaving 17 blanks on each side of its 8
    // characters. The replaced length equals the text's length, so the result stays 42 characters
    // long.
    std::string box(kStatusWidth, ' ');
    box.replace(static_cast<std::size_t>(firstColumn - kStatusFirstColumn), text.size(), text);
    return box;
  }

  // Must stay declared before console: members are initialised in declaration order, and console
  // is constructed from backend.
  terminal::HeadlessBackend backend;
  terminal::Console console{backend};
};

// --- the main screen

TEST_F(ScreensTest, MainScreenMatchesItsGoldenDumpInBothLanguages) {
  for (const Language language : {Language::Italian, Language::English}) {
    SCOPED_TRACE(languageName(language));
    // Reset for each language, so that the border colour of 1 checked below comes from this
    // drawing and not from the previous pass.
    console.setBorderColour(0);
    drawMainScreen(console, language);
    EXPECT_TRUE(matchesGoldenFile(console.screen(), goldenPath(std::string("main_screen_") +
                                                              languageName(language) + ".txt")));
    EXPECT_EQ(console.borderColour(), 1);
  }
}

TEST_F(ScreensTest, MainScreenDoesNotDependOnWhatWasThereBefore) {
  drawMainScreen(console, Language::Italian);
  // A copy, not a reference: the console is overwritten and drawn again before the two are
  // compared.
  const terminal::TextScreen fresh = console.screen();
  // Both planes are filled with values foreign to a fresh screen, so a cell that drawMainScreen
  // relied on without writing it would differ in the comparison.
  console.fillCells(1, 1, terminal::kColumns, terminal::kRows, 0xB1, terminal::CellPlane::Character);
  console.fillCells(1, 1, terminal::kColumns, terminal::kRows, terminal::kAttrHighlight, terminal::CellPlane::Attribute);
  drawMainScreen(console, Language::Italian);
  EXPECT_TRUE(screensEqual(fresh, console.screen()));
}

// Corners are 1-based and inclusive, so a box with row1 equal to row2 is one row high.
struct ShadowCase {
  const char* box;
  int col1, row1, col2, row2;
  std::uint8_t attribute;
};

// Each box alone on a blank blue field: its own cells keep their characters,
// the shadow is a lower half block beside the top row, full blocks down the
// right side and an upper-half row below, shifted one column right.
TEST_F(ScreensTest, ShadowBoxColoursTheBoxAndDrawsItsShadow) {
  const std::vector<ShadowCase> cases = {
      {"banner", 8, 2, 72, 4, terminal::kAttrBox},
      {"grid", 6, 7, 74, 17, terminal::kAttrBox},
      {"status box, one row high", 37, 20, 78, 20, terminal::kAttrStatusBox},
      {"bottom", 4, 23, 76, 24, terminal::kAttrBox},
  };
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.box);
    // Dots instead of blanks make it visible if the box overwrites the characters inside it or if
    // the shadow strays.
    console.fillCells(1, 1, terminal::kColumns, terminal::kRows, '.', terminal::CellPlane::Character);
    console.fillCells(1, 1, terminal::kColumns, terminal::kRows, terminal::kAttrBackground, terminal::CellPlane::Attribute);
    drawShadowBox(console, c.col1, c.row1, c.col2, c.row2, c.attribute);
    const terminal::TextScreen& screen = console.screen();
    for (int row = 1; row <= terminal::kRows; ++row) {
      for (int col = 1; col <= terminal::kColumns; ++col) {
        // For the banner, columns 8 to 72 and rows 2 to 4, the right side is column 73 and the
        // lower shadow is row 5, columns 9 to 73. The cell at column 73, row 5 meets both
        // conditions. It must be an upper half block, so below has to be tested before rightSide.
        const bool inBox = col >= c.col1 && col <= c.col2 && row >= c.row1 && row <= c.row2;
        const bool rightSide = col == c.col2 + 1 && row >= c.row1 && row <= c.row2 + 1;
        const bool below = row == c.row2 + 1 && col >= c.col1 + 1 && col <= c.col2 + 1;
        std::uint8_t character = '.';
        std::uint8_t attribute = terminal::kAttrBackground;
        if (inBox) {
          attribute = c.attribute;
        } else if (below) {
          character = 0xDF;
          attribute = terminal::kAttrShadow;
        } else if (rightSide) {
          // Only the top row gets the lower half block 0xDC. A box one row high therefore has no
          // full block 0xDB at its side.
          character = row == c.row1 ? 0xDC : 0xDB;
          attribute = terminal::kAttrShadow;
        }
        ASSERT_EQ(screen.character(col, row), character) << "column " << col << ", row " << row;
        ASSERT_EQ(screen.attribute(col, row), attribute) << "column " << col << ", row " << row;
      }
    }
  }
}

TEST_F(ScreensTest, InfoLinesSwitchLabelAndHintAndNothingElse) {
  drawMainScreen(console, Language::Italian);
  drawBrowserContent();
  // Fills the box with a text longer than the hint, so the hint has to clear what it does not
  // cover.
  showStatusText(console, "SOMETHING ELSE ENTIRELY");
  const terminal::TextScreen before = console.screen();

  // F4 once: English label and hint; every other cell as it was.
  drawInfoLines(console, Language::English);
  // Reads 21 cells, columns 6 to 26, one more than the 20 label cells, so the blank after the
  // label is checked as well.
  EXPECT_EQ(screenText(console.screen(), 6, kPathRow, 21), " Current Directory : ");
  EXPECT_EQ(statusBox(), centred("F1  Help", 54));
  // The expected screen is the old one with just the label and hint characters taken over from the
  // new one. Those characters are checked by the exact texts above; any other changed cell, or a
  // changed colour under the label or hint, makes the comparison fail.
  terminal::TextScreen expected = before;
  for (int col = 6; col <= 25; ++col) expected.bytes[terminal::TextScreen::offset(col, kPathRow)] = console.screen().character(col, kPathRow);
  for (int col = kStatusFirstColumn; col <= kStatusLastColumn; ++col) {
    expected.bytes[terminal::TextScreen::offset(col, kStatusRow)] = console.screen().character(col, kStatusRow);
  }
  EXPECT_TRUE(screensEqual(expected, console.screen()));
  EXPECT_EQ(screenText(console.screen(), kPathColumn, kPathRow, 15), "C:\\ANIM\\SCRIPTS");

  // F4 twice: Italian again, over the same 20 cells; column 26 stays blank.
  drawInfoLines(console, Language::Italian);
  EXPECT_EQ(screenText(console.screen(), 6, kPathRow, 21), "Directory Corrente : ");
  EXPECT_EQ(statusBox(), centred("F1  Istruzioni", 51));
  EXPECT_EQ(screenText(console.screen(), kPathColumn, kPathRow, 15), "C:\\ANIM\\SCRIPTS");
  EXPECT_EQ(console.screen().attribute(gridBarColumn(1), kGridFirstRow), terminal::kAttrHighlight);
}

// --- the StatusBox

struct CentringCase {
  // Both columns are 1-based screen columns, and lastColumn is inclusive.
  std::string text;
  int firstColumn;
  int lastColumn;
};

TEST_F(ScreensTest, StatusTextsAreCentredInTheBox) {
  // The 29 characters of the sequence message leave 13 of the 42 cells blank: 7 on the left and 6
  // on the right, so the text starts at 37 + 7 = 44. An even remainder is halved: "COMPILING..."
  // leaves 30, and 37 + 15 = 52.
  const std::vector<CentringCase> cases = {
      {"COMPILING...", 52, 63},
      {"F1  Help", 54, 61},
      {"F1  Istruzioni", 51, 64},
      {"INVALID CHARACTER IN SEQUENCE", 44, 72},  // odd: the extra character goes right
      {"X", 58, 58},
      {std::string(42, '#'), 37, 78},
  };
  drawMainScreen(console, Language::English);
  const terminal::TextScreen mainScreen = console.screen();
  for (const CentringCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(statusTextColumn(c.text.size()), c.firstColumn);
    // Checks the table against itself, since lastColumn is not passed to the code under test: 44 +
    // 29 - 1 = 72.
    EXPECT_EQ(c.firstColumn + static_cast<int>(c.text.size()) - 1, c.lastColumn);
    // Over a longer text, so the clearing shows.
    showStatusText(console, "ERRORE NELLA LETTURA DELLE IMMAGINI");
    showStatusText(console, c.text);
    EXPECT_EQ(statusBox(), centred(c.text, c.firstColumn));
    // Characters only: the box's colours and its shadow stay.
    for (int col = 1; col <= terminal::kColumns; ++col) {
      for (int row = 1; row <= terminal::kRows; ++row) {
        ASSERT_EQ(console.screen().attribute(col, row), mainScreen.attribute(col, row));
      }
    }
    // The cells on either side of the box show whether the text or its clearing runs over. Column
    // 79 holds the shadow, a half block because the box is a single row.
    EXPECT_EQ(console.screen().character(79, kStatusRow), 0xDC);
    EXPECT_EQ(console.screen().character(kStatusFirstColumn - 1, kStatusRow), ' ');
  }
}

TEST_F(ScreensTest, ATextLongerThanTheBoxIsCutToIt) {
  drawMainScreen(console, Language::English);
  // 48 characters for 42 cells. The first 42 are kept; uncut, the rest would start at column 79
  // and overwrite the shadow.
  showStatusText(console, std::string(42, 'A') + "BEYOND");
  EXPECT_EQ(statusBox(), std::string(42, 'A'));
  EXPECT_EQ(console.screen().character(79, kStatusRow), 0xDC);
}

TEST_F(ScreensTest, ClearingAndTheHintTouchOnlyTheBox) {
  drawMainScreen(console, Language::Italian);
  // The main screen already includes the hint, so clearing the box and showing the hint again has
  // to give back this same screen.
  const terminal::TextScreen withHint = console.screen();
  clearStatusBox(console);
  EXPECT_EQ(statusBox(), std::string(kStatusWidth, ' '));
  showHint(console, Language::Italian);
  EXPECT_TRUE(screensEqual(withHint, console.screen()));
}

// The text column and the hint column are listed separately because the report first centres its
// message and then puts the language's hint back in the same box.
struct ReportCase {
  Language language;
  MessageCode code;
  std::string text;
  int textColumn;  // where the centred text starts
  std::string hint;
  int hintColumn;
};

// A key typed ahead (during a compile, say): the message is shown, the beep
// sounds, the report ends at once and leaves the key to the browser.
TEST_F(ScreensTest, AReportWithAKeyTypedAheadBeepsAndLeavesTheKey) {
  const std::vector<ReportCase> cases = {
      {Language::English, InvalidSequenceCharacter, "INVALID CHARACTER IN SEQUENCE", 44, "F1  Help", 54},
      {Language::English, DiskError, "DISK ERROR", 53, "F1  Help", 54},
      {Language::Italian, InvalidDrive, "DRIVE ILLEGALE", 51, "F1  Istruzioni", 51},
      {Language::Italian, ImageReadError, "ERRORE NELLA LETTURA DELLE IMMAGINI", 41, "F1  Istruzioni", 51},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.text);
    drawMainScreen(console, c.language);
    // The message starts out pending, so finding NoMessage afterwards shows that reportMessage
    // reset it.
    Session session{c.language, c.code};
    // Drops the events of the drawing and of earlier cases, so the sound list below belongs to
    // this report alone.
    backend.clearEvents();
    backend.pushKey(terminal::kKeyEsc);

    reportMessage(console, session, c.code);

    // Drawing and other events are filtered out but the order is kept, so the three entries prove
    // start, wait, stop in that sequence. Each event carries the screen of its moment, which shows
    // that the message was drawn before the tone began.
    std::vector<terminal::HeadlessBackend::Event> sound;
    for (const auto& event : backend.events()) {
      if (event.kind == EventKind::ToneStart || event.kind == EventKind::ToneStop || event.kind == EventKind::Wait) {
        sound.push_back(event);
      }
    }
    ASSERT_EQ(sound.size(), 3u);
    EXPECT_EQ(sound[0].kind, EventKind::ToneStart);
    EXPECT_EQ(sound[0].value, 800u);
    EXPECT_EQ(sound[1].kind, EventKind::Wait);
    EXPECT_EQ(sound[1].value, 50u);
    EXPECT_EQ(sound[2].kind, EventKind::ToneStop);
    // The message was on view while the tone sounded.
    EXPECT_EQ(screenText(sound[0].screen, kStatusFirstColumn, kStatusRow, kStatusWidth),
              centred(c.text, c.textColumn));

    // No read event and one key still pending mean that the report noticed the key without taking
    // it.
    EXPECT_TRUE(backend.eventsOf(EventKind::ReadKey).empty());
    EXPECT_EQ(backend.pendingKeys(), 1u);
    EXPECT_EQ(statusBox(), centred(c.hint, c.hintColumn));
    EXPECT_EQ(session.pendingMessage, NoMessage);
    EXPECT_EQ(session.language, c.language);
    // Removes the Esc that the report left. Otherwise the next case would start with a key already
    // queued and its pending count would be 2.
    backend.readKey();
  }
}

TEST_F(ScreensTest, AReportWaitsForAKeyWithTheMessageUp) {
  drawMainScreen(console, Language::English);
  Session session{Language::English, FileNotFound};
  // No key is queued at the start, so the report has to wait. The hook runs at each poll, records
  // the box and supplies a key at the third. A final count of 3 shows that the waiting ended as
  // soon as a key was there.
  int polls = 0;
  std::string boxWhileWaiting;
  backend.onReadKey = [&](const terminal::DisplayState& display) {
    boxWhileWaiting = screenText(*display.screen, kStatusFirstColumn, kStatusRow, kStatusWidth);
    if (++polls == 3) backend.pushKey('a');
  };

  reportMessage(console, session, FileNotFound);

  EXPECT_EQ(polls, 3);
  EXPECT_EQ(boxWhileWaiting, centred("FILE NOT FOUND", 51));
  EXPECT_FALSE(backend.toneOn());
  // The 'a' that ended the wait is left in the queue, just like a key typed ahead.
  EXPECT_EQ(backend.pendingKeys(), 1u);
  EXPECT_EQ(statusBox(), centred("F1  Help", 54));
  EXPECT_EQ(session.pendingMessage, NoMessage);
}

// --- the help screen

TEST_F(ScreensTest, HelpScreenMatchesItsGoldenDumpAndRestoresTheScreen) {
  for (const Language language : {Language::Italian, Language::English}) {
    SCOPED_TRACE(languageName(language));
    drawMainScreen(console, language);
    // With entries, bar and path on the screen, help cannot pass by simply drawing the main screen
    // again: it has to bring back what it covered.
    drawBrowserContent();
    console.setCursorShape(terminal::CursorShape::Hidden);
    const terminal::TextScreen before = console.screen();
    backend.clearEvents();
    backend.pushKeys({terminal::kKeyEsc, terminal::kKeyEsc});

    showHelp(console, language);

    // The screen stored with the read event is the one on view while help waited for its key. That
    // is how the help page can be compared after the call has already restored the screen.
    const auto reads = backend.eventsOf(EventKind::ReadKey);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].value, terminal::kKeyEsc);
    EXPECT_TRUE(matchesGoldenFile(reads[0].screen, goldenPath(std::string("help_screen_") +
                                                              languageName(language) + ".txt")));
    // One key taken: a second Esc is still there for the browser.
    EXPECT_EQ(backend.pendingKeys(), 1u);
    // Takes the second Esc, so that the English pass does not begin with a leftover key.
    backend.readKey();
    EXPECT_TRUE(screensEqual(before, console.screen()));
    EXPECT_EQ(console.cursorShape(), terminal::CursorShape::Hidden);
  }
}

// --- the quit question

struct QuitCase {
  Language language;
  terminal::KeyCode key;
  bool quits;
};

TEST_F(ScreensTest, QuitIsConfirmedOnlyByTheLanguagesLetter) {
  // Either case of the language's own letter confirms, and the other language's letter counts as a
  // no. 'Y' is 89, so 256 + 'Y' is 345: its low byte is again 89, and a comparison of that byte
  // alone would wrongly quit.
  const std::vector<QuitCase> cases = {
      {Language::Italian, 'S', true},       {Language::Italian, 's', true},
      {Language::Italian, 'Y', false},      {Language::Italian, 'y', false},
      {Language::Italian, 'N', false},      {Language::Italian, terminal::kKeyEnter, false},
      {Language::Italian, terminal::kKeyEsc, false},  {Language::Italian, terminal::kKeyF1, false},
      {Language::Italian, terminal::kKeyUp, false},   {Language::Italian, terminal::kKeyDown, false},
      {Language::English, 'Y', true},       {Language::English, 'y', true},
      {Language::English, 'S', false},      {Language::English, 's', false},
      {Language::English, 'n', false},      {Language::English, terminal::kKeyEnter, false},
      {Language::English, terminal::kKeyEsc, false},  {Language::English, terminal::kKeyF1, false},
      {Language::English, terminal::kKeyLeft, false}, {Language::English, terminal::kKeyRight, false},
      // Alt+Y and Alt+S: no ASCII code, a scan code that is not the letter.
      {Language::English, 256 + 21, false}, {Language::Italian, 256 + 31, false},
      // 'Y' + 256 and 'S' + 256: the whole code is compared, not its low byte.
      {Language::English, 256 + 'Y', false}, {Language::Italian, 256 + 'S', false},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(std::string(languageName(c.language)) + ", key " + std::to_string(c.key));
    // Drawn again for each case, because a confirmed quit leaves the question in the box.
    drawMainScreen(console, c.language);
    const terminal::TextScreen mainScreen = console.screen();
    backend.clearEvents();
    backend.pushKey(c.key);

    EXPECT_EQ(confirmQuit(console, c.language), c.quits);

    const auto reads = backend.eventsOf(EventKind::ReadKey);
    // Exactly one read: a key that does not confirm ends the question and does not make it ask
    // again.
    ASSERT_EQ(reads.size(), 1u);
    const bool italian = c.language == Language::Italian;
    const std::string question = italian ? "USCIRE ? (S/N)" : "QUIT ? (Y/N)";
    // Follows the centring rule: 14 characters leave 28 blanks, so 37 + 14 = 51; 12 leave 30, so
    // 37 + 15 = 52.
    const int questionColumn = italian ? 51 : 52;
    EXPECT_EQ(screenText(reads[0].screen, kStatusFirstColumn, kStatusRow, kStatusWidth),
              centred(question, questionColumn));
    // After a yes the question stays up, while after a no the box must show the hint again and the
    // whole screen must equal the one before the question.
    if (c.quits) {
      EXPECT_EQ(statusBox(), centred(question, questionColumn));
    } else {
      EXPECT_TRUE(screensEqual(mainScreen, console.screen()));
    }
  }
}

// --- the exit screen

TEST_F(ScreensTest, ExitScreenKeepsTheBannerAndBlanksTheRest) {
  drawMainScreen(console, Language::English);
  drawBrowserContent();
  // The cursor's shape and position are set to values other than those expected at the end, so the
  // checks below show that showExitScreen changed them.
  console.setCursorShape(terminal::CursorShape::Hidden);
  console.moveCursor(40, 10);
  const terminal::TextScreen before = console.screen();

  showExitScreen(console);

  const terminal::TextScreen& screen = console.screen();
  for (int row = 1; row <= terminal::kRows; ++row) {
    for (int col = 1; col <= terminal::kColumns; ++col) {
      // The kept rows take in the banner box and its shadow, which reaches one row below the box.
      // From row 6 down both planes must be wiped, including the entries and the highlight bar
      // added above.
      if (row <= 5) {
        ASSERT_EQ(screen.character(col, row), before.character(col, row)) << col << "," << row;
        ASSERT_EQ(screen.attribute(col, row), before.attribute(col, row)) << col << "," << row;
      } else {
        ASSERT_EQ(screen.character(col, row), ' ') << col << "," << row;
        ASSERT_EQ(screen.attribute(col, row), terminal::kAttrExit) << col << "," << row;
      }
    }
  }
  EXPECT_EQ(screenText(screen, 10, 3, 7), "KINETOR");
  // A full block from the banner's right shadow, one column beyond the box, is still in place.
  EXPECT_EQ(screen.character(73, 4), 0xDB);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorShape(), terminal::CursorShape::Normal);
  // drawMainScreen had set the border to 1, so 0 here is the exit screen's doing.
  EXPECT_EQ(console.borderColour(), 0);
}

}  // namespace
}  // namespace kinetor::screens
