/*
 * Tests Console and the free screen functions without a real display. Console draws into its
 * TextScreen and passes a DisplayState to the HeadlessBackend, which records events in order, with
 * the screen as it stood, and feeds keys from a queue or from the onReadKey hook. Tests therefore
 * check two things: the cells and cursor left in the console, and the order and content of what
 * reached the backend. Many start from a patterned screen so that stray writes show. The last
 * group covers the dump helpers that golden-screen tests depend on.
 */
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/headless_backend.h"
#include "terminal/text_screen.h"
#include "support/screen_dump.h"

namespace kinetor::terminal {
namespace {

using Kind = HeadlessBackend::EventKind;

// Every cell different from its neighbours, so a write to the wrong cell or
// the wrong plane shows.
TextScreen patternedScreen() {
  TextScreen screen;
  for (std::size_t i = 0; i < screen.bytes.size(); ++i) {
    // Values wrap at 256. The i / 160 term adds one for each row of 160 bytes: byte 0 holds 0,
    // byte 1 holds 7, and byte 160 holds 1121 mod 256 = 97.
    screen.bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 160);
  }
  return screen;
}

// Reduces the recorded events to their kinds, so a test can compare a whole sequence at once.
std::vector<Kind> kinds(const HeadlessBackend& backend) {
  std::vector<Kind> found;
  for (const auto& event : backend.events()) found.push_back(event.kind);
  return found;
}

// Returns the stored bytes, one per cell, with no conversion to UTF-8.
std::string rowText(const TextScreen& screen, int row, int col = 1, int length = kColumns) {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(screen.character(c, row));
  return text;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Has to be declared before console, which is constructed from it and must be destroyed first.
  HeadlessBackend backend;
  Console console{backend};
};

TEST_F(ConsoleTest, SetTextModeBlanksInLightGreyOnBlackAndHomesTheCursor) {
  // Starts from a filled screen and a cursor away from home, so the test cannot pass on the
  // initial state alone.
  console.screen() = patternedScreen();
  console.moveCursor(40, 12);
  console.setTextMode();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(console.screen().character(col, row), ' ') << col << "," << row;
      ASSERT_EQ(console.screen().attribute(col, row), 0x07) << col << "," << row;
    }
  }
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 1);
}

// Both corners belong to the rectangle, so equal corners mean one cell.
struct FillCase {
  const char* name;
  int col1, row1, col2, row2;
  CellPlane plane;
};

class FillCellsTest : public ::testing::TestWithParam<FillCase> {};

// Each rectangle is checked cell by cell against a patterned screen: inside
// the chosen byte is the value and the other byte is untouched, outside
// nothing changed.
TEST_P(FillCellsTest, WritesExactlyTheChosenByteOfTheRectangle) {
  const FillCase& c = GetParam();
  const TextScreen before = patternedScreen();
  TextScreen screen = before;
  fillCells(screen, c.col1, c.row1, c.col2, c.row2, 0xA5, c.plane);
  // The enum's value is taken as the position of the byte within its cell, matching b in the loop
  // below.
  const int planeByte = static_cast<int>(c.plane);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      // For inverted corners, such as columns 5 to 4, this is true nowhere, so the test then
      // demands an unchanged screen.
      const bool inside = col >= c.col1 && col <= c.col2 && row >= c.row1 && row <= c.row2;
      for (int b = 0; b < 2; ++b) {
        const auto at = static_cast<std::size_t>(TextScreen::offset(col, row) + b);
        const std::uint8_t expected = inside && b == planeByte ? 0xA5 : before.bytes[at];
        ASSERT_EQ(screen.bytes[at], expected) << c.name << " at " << col << "," << row << " byte " << b;
      }
    }
  }
}

// Covers the full screen in both planes, single cells including the last one, inner rectangles,
// and corners in the wrong order, which must fill nothing.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FillCellsTest,
    ::testing::Values(FillCase{"WholeScreenAttributes", 1, 1, 80, 25, CellPlane::Attribute},
                      FillCase{"WholeScreenCharacters", 1, 1, 80, 25, CellPlane::Character},
                      FillCase{"OneCell", 7, 3, 7, 3, CellPlane::Character},
                      FillCase{"BottomRightCell", 80, 25, 80, 25, CellPlane::Attribute},
                      FillCase{"StatusBox", 37, 20, 78, 20, CellPlane::Attribute},
                      FillCase{"Block", 3, 5, 18, 13, CellPlane::Attribute},
                      FillCase{"ColumnsInverted", 5, 1, 4, 25, CellPlane::Attribute},
                      FillCase{"RowsInverted", 1, 9, 80, 8, CellPlane::Character}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PutTextTest, WritesCharactersOnlyAndStopsAtAZeroByte) {
  TextScreen screen = patternedScreen();
  const TextScreen before = screen;
  putText(screen, 5, 5, "");
  EXPECT_EQ(screen, before) << "the empty text changes nothing";

  // Sets the attributes first, so the check after putText shows that text leaves them alone.
  fillCells(screen, 37, 20, 78, 20, kAttrStatusBox, CellPlane::Attribute);
  // The explicit length of 18 (14 letters, the zero byte and XYZ) keeps the zero inside the
  // string; without it the string would end there and the stop would go untested.
  putText(screen, 37, 20, std::string("FILE NOT FOUND\0XYZ", 18));
  EXPECT_EQ(rowText(screen, 20, 37, 14), "FILE NOT FOUND");
  for (int col = 37; col <= 78; ++col) EXPECT_EQ(screen.attribute(col, 20), kAttrStatusBox);
  // The text covers columns 37 to 50, so column 51 is where the zero byte would have landed.
  EXPECT_EQ(screen.character(51, 20), before.character(51, 20)) << "nothing after the zero byte";
  EXPECT_EQ(screen.character(36, 20), before.character(36, 20));
}

// A caller's slip past the last cell must not write outside the 4000 bytes.
TEST(PutTextTest, StopsAtTheEndOfTheScreen) {
  TextScreen screen = patternedScreen();
  const TextScreen before = screen;
  // Only six of the ten characters fit in columns 75 to 80; G to J have to be dropped.
  putText(screen, 75, 25, "ABCDEFGHIJ");
  EXPECT_EQ(rowText(screen, 25, 75, 6), "ABCDEF");
  for (int col = 75; col <= 80; ++col) EXPECT_EQ(screen.attribute(col, 25), before.attribute(col, 25));
  EXPECT_EQ(rowText(screen, 24, 1, 80), rowText(before, 24, 1, 80));
  // The right edge lies five columns past the screen; the part that is on it must still be filled.
  fillCells(screen, 79, 25, 85, 25, 0x4F, CellPlane::Attribute);
  EXPECT_EQ(screen.attribute(80, 25), 0x4F);
}

TEST(ToUpperKeyTest, OnlyLowerCaseLettersChange) {
  // 97 to 122 map to 65 to 90, and 96 and 123 are the neighbours just outside that range. 353 is
  // 256 + 97: it must stay as it is, although its low byte alone would be a lower-case 'a'.
  const std::vector<std::pair<KeyCode, KeyCode>> cases = {
      {97, 65}, {122, 90}, {109, 77}, {96, 96},   {123, 123}, {65, 65},   {90, 90},
      {0, 0},   {13, 13},  {27, 27},  {225, 225}, {315, 315}, {353, 353}, {0xFFFF, 0xFFFF}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(toUpperKey(key), expected) << key;
}

TEST_F(ConsoleTest, ReadKeyPresentsTheScreenFirstAndReturnsKeysInOrder) {
  // The last key is 256 + 45 = 301, a code above the byte range, which has to come back whole.
  backend.pushKeys({kKeyF1, kKeyEsc, 'a', 256 + 45 /* Alt-X */});
  console.putText(1, 1, "READY");
  EXPECT_EQ(console.readKey(), kKeyF1);
  // An ASSERT, because the lines below index the first two events.
  ASSERT_GE(backend.events().size(), 2u);
  EXPECT_EQ(backend.events()[0].kind, Kind::Present);
  EXPECT_EQ(backend.events()[1].kind, Kind::ReadKey);
  // The screen recorded with the key read already holds the text, so the user would see it before
  // being asked for a key.
  EXPECT_EQ(rowText(backend.events()[1].screen, 1, 1, 5), "READY");
  EXPECT_EQ(console.readKey(), kKeyEsc);
  EXPECT_EQ(console.readKey(), 'a');
  EXPECT_EQ(console.readKey(), 301);
  // The queue is empty and no hook is set, so the backend throws instead of waiting for ever.
  EXPECT_THROW(console.readKey(), OutOfKeys);
}

TEST_F(ConsoleTest, KeyAvailableLeavesTheKeyForTheNextReadKey) {
  // A single poll of an empty queue just answers false; the exception comes only with repeated
  // polling, as PollingAnEmptyQueueEndsTheRun shows.
  EXPECT_FALSE(console.keyAvailable());
  backend.pushKey('x');
  EXPECT_TRUE(console.keyAvailable());
  // Asked twice, because a poll that consumed the key would answer false the second time.
  EXPECT_TRUE(console.keyAvailable());
  int hookCalls = 0;
  // Set after the key was queued: any call would mean that readKey went on to wait although a key
  // was there.
  backend.onReadKey = [&](const DisplayState&) { ++hookCalls; };
  EXPECT_EQ(console.readKey(), 'x');
  EXPECT_EQ(hookCalls, 0) << "the waiting key needs no further wait";
  EXPECT_EQ(backend.pendingKeys(), 0u);
}

TEST_F(ConsoleTest, HookSuppliesKeysWhenTheQueueRunsDry) {
  int calls = 0;
  backend.onReadKey = [&](const DisplayState& display) {
    ++calls;
    // A failing ASSERT returns only from this lambda, but that is enough to prevent the null
    // access below.
    ASSERT_NE(display.screen, nullptr);
    if (display.screen->character(1, 1) == 'Q') backend.pushKey(kKeyEnter);
  };
  console.putText(1, 1, "Q");
  // Only the hook supplies a key here, so a true answer shows that polling calls it. The hook
  // pushes only when it sees the Q, so it must be given the current screen.
  EXPECT_TRUE(console.keyAvailable());
  EXPECT_EQ(console.readKey(), kKeyEnter);
  // The key pushed during the poll is still queued for readKey, which therefore does not call the
  // hook again.
  EXPECT_EQ(calls, 1);
}

TEST_F(ConsoleTest, PollingAnEmptyQueueEndsTheRun) {
  // A wait loop with no keys left would never end.
  EXPECT_THROW(
      {
        while (!console.keyAvailable()) {
        }
      },
      OutOfKeys);
}

TEST_F(ConsoleTest, SaveAndRestoreKeepOneCopy) {
  console.screen() = patternedScreen();
  const TextScreen first = console.screen();
  console.saveScreen();
  // Changes both attributes and characters, so a restore that brought back just one plane would
  // fail.
  console.fillCells(1, 1, 80, 25, 0x17, CellPlane::Attribute);
  console.putText(10, 10, "HELP");
  const TextScreen second = console.screen();
  console.restoreScreen();
  EXPECT_EQ(console.screen(), first);

  console.saveScreen();
  // The saved copy is still the first screen at this point; the save that follows must overwrite
  // it, not stack on top of it.
  console.screen() = second;
  console.saveScreen();
  console.setTextMode();
  console.restoreScreen();
  EXPECT_EQ(console.screen(), second) << "a second save replaces the first";
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOffTheScreen) {
  console.moveCursor(10, 5);
  // Positions just past each edge, and one negative in both directions. The cursor must stay at
  // (10,5): clamping (0,5) to (1,5) would fail here.
  const std::vector<std::pair<int, int>> outside = {{0, 5}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}};
  for (const auto& [col, row] : outside) {
    console.moveCursor(col, row);
    EXPECT_EQ(console.cursorColumn(), 10) << col << "," << row;
    EXPECT_EQ(console.cursorRow(), 5) << col << "," << row;
  }
  // The extreme corners are valid, which guards against a limit that is one too tight.
  console.moveCursor(80, 25);
  EXPECT_EQ(console.cursorColumn(), 80);
  EXPECT_EQ(console.cursorRow(), 25);
  console.moveCursor(1, 1);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 1);
}

TEST(ConsoleStreamTest, ColoursStartAsFoundWithoutTheBlinkBit) {
  HeadlessBackend backend;
  // Has to come before the Console is built, since the colours are taken over at construction; the
  // fixture's ready-made console would be too late.
  backend.setInitialColours(0x9E);
  Console console(backend);
  // 0x9E is 1001 1110 in binary; clearing the top bit leaves 0x1E.
  EXPECT_EQ(console.textColours(), 0x1E);
  console.setTextColours(15, 4);
  // Background in the high digit, foreground in the low one: 4 * 16 + 15 = 0x4F.
  EXPECT_EQ(console.textColours(), 0x4F);
  console.setTextColours(7, 0);
  EXPECT_EQ(console.textColours(), 0x07);
}

TEST_F(ConsoleTest, ClearScreenUsesTheCurrentColoursAndHomesTheCursor) {
  console.screen() = patternedScreen();
  console.setTextColours(14, 1);
  console.moveCursor(30, 20);
  console.clearScreen();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(console.screen().character(col, row), ' ');
      // Colour 14 on 1 is 1 * 16 + 14 = 0x1E; the cleared cells take the current colours, not the
      // 0x07 of setTextMode.
      ASSERT_EQ(console.screen().attribute(col, row), 0x1E);
    }
  }
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 1);
}

TEST_F(ConsoleTest, WriteAtCursorWritesInTheCurrentColoursAndAdvances) {
  console.setTextMode();
  console.setTextColours(12, 1);
  console.moveCursor(3, 2);
  console.writeAtCursor("EXIT");
  EXPECT_EQ(rowText(console.screen(), 2, 3, 4), "EXIT");
  // 12 on 1 gives 0x1C, on the four written cells only: column 7 keeps 0x07 and is where the
  // cursor ends, 3 + 4.
  for (int col = 3; col <= 6; ++col) EXPECT_EQ(console.screen().attribute(col, 2), 0x1C);
  EXPECT_EQ(console.screen().attribute(7, 2), 0x07);
  EXPECT_EQ(console.cursorColumn(), 7);
  EXPECT_EQ(console.cursorRow(), 2);
}

TEST_F(ConsoleTest, WriteAtCursorWrapsAfterColumnEighty) {
  console.setTextMode();
  console.moveCursor(79, 3);
  // A and B fill columns 79 and 80 of row 3, C and D go to columns 1 and 2 of row 4, and the
  // cursor rests on column 3.
  console.writeAtCursor("ABCD");
  EXPECT_EQ(rowText(console.screen(), 3, 79, 2), "AB");
  EXPECT_EQ(rowText(console.screen(), 4, 1, 2), "CD");
  EXPECT_EQ(console.cursorColumn(), 3);
  EXPECT_EQ(console.cursorRow(), 4);
}

TEST_F(ConsoleTest, WriteAtCursorScrollsBelowTheLastRow) {
  console.screen() = patternedScreen();
  const TextScreen before = console.screen();
  console.setTextColours(7, 0);
  console.moveCursor(80, 25);
  console.writeAtCursor("XY");
  // The X went into the bottom-right cell, then the screen scrolled and Y
  // starts the new bottom row.
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(console.screen().character(col, row), before.character(col, row + 1));
      ASSERT_EQ(console.screen().attribute(col, row), before.attribute(col, row + 1));
    }
  }
  // Written at row 25 and moved up by one with the rest, so the scroll must come after the
  // character is stored.
  EXPECT_EQ(console.screen().character(80, 24), 'X');
  EXPECT_EQ(console.screen().attribute(80, 24), 0x07);
  EXPECT_EQ(console.screen().character(1, 25), 'Y');
  // Apart from Y, the new row is blank in the current colours instead of keeping the old bottom
  // row.
  for (int col = 2; col <= kColumns; ++col) {
    EXPECT_EQ(console.screen().character(col, 25), ' ');
    EXPECT_EQ(console.screen().attribute(col, 25), 0x07);
  }
  EXPECT_EQ(console.cursorColumn(), 2);
  EXPECT_EQ(console.cursorRow(), 25);
}

// One text written from a start position, with the cursor position and row 5 it should leave
// behind.
struct ControlCase {
  const char* name;
  std::string text;
  int startCol, startRow;
  int endCol, endRow;
  std::string row5;  // columns 1-10 of row 5 afterwards
};

TEST(WriteAtCursorControlTest, ControlCodesMoveTheCursorAndWriteNothing) {
  // "AB\bC" from column 1 puts the cursor on 3, steps back to 2 and overwrites B, leaving "AC" and
  // column 3. Three backspaces from column 2 stop at column 1 without going up a row. "AB\nC" from
  // row 4 keeps column 3, so C lands there in row 5 and the cursor ends on 4. The zero-byte case
  // gives its length so that CD is really part of the text.
  const std::vector<ControlCase> cases = {
      {"BackspaceStepsLeft", "AB\bC", 1, 5, 3, 5, "AC        "},
      {"BackspaceStopsAtColumnOne", "\b\b\bA", 2, 5, 2, 5, "A         "},
      {"CarriageReturn", "ABC\rX", 1, 5, 2, 5, "XBC       "},
      {"LineFeedKeepsTheColumn", "AB\nC", 1, 4, 4, 5, "  C       "},
      {"CrLf", "AB\r\nCD", 1, 4, 3, 5, "CD        "},
      {"Bell", "A\aB", 1, 5, 3, 5, "AB        "},
      {"StopsAtZero", std::string("AB\0CD", 5), 1, 5, 3, 5, "AB        "},
  };
  for (const ControlCase& c : cases) {
    // A new backend and console for each case, so that neither screen content nor bell events
    // carry over.
    HeadlessBackend backend;
    Console console(backend);
    console.setTextMode();
    console.moveCursor(c.startCol, c.startRow);
    console.writeAtCursor(c.text);
    EXPECT_EQ(rowText(console.screen(), 5, 1, 10), c.row5) << c.name;
    EXPECT_EQ(console.cursorColumn(), c.endCol) << c.name;
    EXPECT_EQ(console.cursorRow(), c.endRow) << c.name;
    // The bell must ring once for its own case and not at all for the other control codes.
    EXPECT_EQ(backend.eventsOf(Kind::Bell).size(), std::string(c.name) == "Bell" ? 1u : 0u) << c.name;
  }
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrolls) {
  console.setTextMode();
  console.putText(1, 1, "TOP");
  console.putText(1, 2, "NEXT");
  console.setTextColours(7, 1);
  console.moveCursor(5, 25);
  console.writeAtCursor("\n");
  // NEXT was in row 2, so finding it in row 1 proves a scroll of exactly one line.
  EXPECT_EQ(rowText(console.screen(), 1, 1, 4), "NEXT");
  // 7 on 1 is 0x17. The cursor keeps column 5, as a line feed does not return to the start of the
  // row.
  EXPECT_EQ(console.screen().attribute(1, 25), 0x17) << "the new row is blank in the current colours";
  EXPECT_EQ(console.cursorColumn(), 5);
  EXPECT_EQ(console.cursorRow(), 25);
}

TEST_F(ConsoleTest, BellShowsTheTextWrittenBeforeIt) {
  console.setTextMode();
  // Leaves only the events of the write below to be compared.
  backend.clearEvents();
  console.writeAtCursor("HI\a");
  ASSERT_EQ(kinds(backend), (std::vector<Kind>{Kind::Present, Kind::Bell}));
  // The Present that precedes the bell must already hold both letters; otherwise the sound would
  // come before the text.
  EXPECT_EQ(rowText(backend.events()[0].screen, 1, 1, 2), "HI");
}

TEST_F(ConsoleTest, ToneAndWaitPresentFirstAndAreRecorded) {
  console.putText(1, 1, "BEEP");
  console.startTone(800);
  console.waitMs(50);
  console.stopTone();
  // Each of the three calls presents before it acts, so events 1, 3 and 5 are the actions, and
  // events 1 and 3 carry the frequency and the milliseconds.
  EXPECT_EQ(kinds(backend), (std::vector<Kind>{Kind::Present, Kind::ToneStart, Kind::Present, Kind::Wait,
                                                Kind::Present, Kind::ToneStop}));
  EXPECT_EQ(backend.events()[1].value, 800u);
  EXPECT_EQ(backend.events()[3].value, 50u);
  EXPECT_EQ(rowText(backend.events()[1].screen, 1, 1, 4), "BEEP");
  EXPECT_FALSE(backend.toneOn());
}

TEST_F(ConsoleTest, PresentHandsOverCursorAndBorder) {
  console.setCursorShape(CursorShape::Hidden);
  console.setBorderColour(1);
  console.moveCursor(12, 7);
  console.putText(2, 2, "Z");
  console.present();
  const DisplayState& shown = backend.lastPresented();
  EXPECT_EQ(shown.cursorShape, CursorShape::Hidden);
  EXPECT_EQ(shown.borderColour, 1);
  EXPECT_EQ(shown.cursorColumn, 12);
  EXPECT_EQ(shown.cursorRow, 7);
  // Stops the test before the next line dereferences the pointer.
  ASSERT_NE(shown.screen, nullptr);
  EXPECT_EQ(*shown.screen, console.screen());
  // Changes the console after presenting, without presenting again; a backend that merely pointed
  // at the console's screen would now show Y.
  console.putText(2, 2, "Y");
  EXPECT_EQ(backend.lastScreen().character(2, 2), 'Z') << "the backend keeps its own copy";
}

TEST_F(ConsoleTest, ChildHandOverDelegates) {
  console.setTextColours(7, 0);
  console.clearScreen();
  console.writeAtCursor("EXIT");
  console.setCursorShape(CursorShape::Normal);
  console.suspendForChild();
  EXPECT_TRUE(backend.suspended());
  // Four letters from column 1 leave the cursor on column 5, which is where a child's output would
  // continue.
  EXPECT_EQ(backend.lastPresented().cursorColumn, 5);
  EXPECT_EQ(backend.lastPresented().cursorShape, CursorShape::Normal);
  EXPECT_EQ(rowText(backend.lastScreen(), 1, 1, 4), "EXIT");
  console.resumeAfterChild();
  EXPECT_FALSE(backend.suspended());
  // No separate Present is recorded, so suspending must itself hand over the screen and cursor
  // checked above.
  EXPECT_EQ(kinds(backend), (std::vector<Kind>{Kind::Suspend, Kind::Resume}));
}


// The golden-screen dump that screen tests compare against.
TEST(ScreenDumpTest, RoundTripsEveryCharacterAndAttribute) {
  TextScreen screen = patternedScreen();
  // Even bytes hold characters, so the first 256 cells take every code from 0 to 255, including
  // the zero byte, the control codes and the space.
  for (int i = 0; i < 256; ++i) screen.bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i);
  const std::string dump = test::dumpScreen(screen);
  EXPECT_EQ(dump.substr(0, 6), "chars\n");
  EXPECT_EQ(test::parseScreenDump(dump), screen);
  EXPECT_EQ(test::screenDifferences(screen, screen), "");
}

TEST(ScreenDumpTest, ReadsTrimmedLinesAndRejectsMalformedDumps) {
  HeadlessBackend backend;
  Console console(backend);
  console.setTextMode();
  console.putText(1, 3, "AB");
  std::string dump = test::dumpScreen(console.screen());
  // Trim the trailing blanks of every glyph line, as an editor might.
  std::string trimmed;
  // The loop has no step of its own: start moves past each newline in the body. A blank row
  // becomes an empty line, which must still count as a row, and the CRLF endings test that '\r' is
  // dropped too.
  for (std::size_t start = 0; start < dump.size();) {
    const std::size_t end = dump.find('\n', start);
    std::string line = dump.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    trimmed += line + "\r\n";
    start = end + 1;
  }
  EXPECT_EQ(test::parseScreenDump(trimmed), console.screen());

  // Each entry breaks one rule. Dropping 6 characters removes "chars" and its newline; dropping
  // 161 removes one row of 160 digits with its newline, leaving 51 lines of the 52 needed. "G7"
  // replaces two digits with two characters, so the row length stays right and only the digit
  // check can fail. The last entry swaps one glyph for one other, so the row still has 80.
  const std::vector<std::string> malformed = {
      "",
      dump.substr(6),                                                    // no header
      dump.substr(0, dump.size() - 161),                                 // a row short
      std::string(dump).replace(dump.find("attrs\n") + 6, 2, "G7"),      // bad hex
      std::string(dump).replace(dump.find("AB"), 1, "\xE2\x82\xAC"),    // not in code page 437
  };
  for (const std::string& text : malformed) {
    EXPECT_THROW(test::parseScreenDump(text), std::invalid_argument) << text.substr(0, 40);
  }
}

TEST(ScreenDumpTest, DifferencesNameTheCells) {
  const TextScreen expected = patternedScreen();
  TextScreen actual = expected;
  // One change in the character plane and one in the attribute plane, to show that a difference in
  // either is enough to report the cell.
  actual.bytes[TextScreen::offset(5, 2)] = 0xC9;
  actual.bytes[TextScreen::offset(80, 25) + 1] = 0x4F;
  const std::string report = test::screenDifferences(expected, actual);
  EXPECT_NE(report.find("(5,2): expected"), std::string::npos) << report;
  EXPECT_NE(report.find("actual '╔' 0xC9"), std::string::npos) << report;
  EXPECT_NE(report.find("(80,25)"), std::string::npos) << report;
  EXPECT_NE(report.find("attr 4F"), std::string::npos) << report;
  EXPECT_NE(report.find("2 cells differ"), std::string::npos) << report;
  // The same two screens sent through text must give the same report, so dumping and parsing lose
  // nothing that it shows.
  EXPECT_EQ(test::dumpDifferences(test::dumpScreen(expected), test::dumpScreen(actual)), report);

  TextScreen xs;
  TextScreen ys;
  fillCells(xs, 1, 1, 80, 25, 'x', CellPlane::Character);
  fillCells(ys, 1, 1, 80, 25, 'y', CellPlane::Character);
  // All 80 * 25 = 2000 cells differ, but only three are listed; with the count line that makes at
  // most four newlines.
  const std::string capped = test::screenDifferences(xs, ys, 3);
  EXPECT_NE(capped.find("2000 cells differ"), std::string::npos);
  EXPECT_LE(std::count(capped.begin(), capped.end(), '\n'), 4);
}

}  // namespace
}  // namespace kinetor::terminal
