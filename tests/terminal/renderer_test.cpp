/*
 * Checks what Renderer sends for a TextScreen, in two ways: by feeding the bytes to a libvterm
 * emulator and comparing its cells with the screen, and by comparing the bytes themselves where
 * their number or form matters. After its first frame a Renderer normally sends only changes, so
 * an emulator shows the screen only if it is fed the frames in order. Columns and rows count from
 * 1, and a cell is a character byte followed by an attribute byte, with the foreground in the low
 * four bits and the background in the next three.
 */
#include "terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "terminal/colours.h"
#include "core/cp437.h"
#include "terminal/text_screen.h"
#include "support/screen_dump.h"

namespace kinetor::terminal {
namespace {

// An 80x25 terminal emulator set up as the terminal backend leaves a real
// one (autowrap off), to see what a frame's bytes really draw.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(kRows, kColumns), &vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    // The lambda captures nothing, as a C function pointer requires, and reaches the object
    // through user. Returning 1 tells libvterm that the property was handled.
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible_ = value->boolean;
      return 1;
    };
    // libvterm keeps both pointers: callbacks_ must live as long as the terminal, and an Emulator
    // must not be moved after construction. They are set before the reset, so that a cursor
    // property reported by it is not missed.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    // Without autowrap a glyph in column 80 leaves the cursor there, so filling the last cell of
    // row 25 does not scroll the screen.
    feed("\x1b[?7l");
  }

  void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  VTermScreenCell cell(int col, int row) const {
    VTermScreenCell cell{};
    // libvterm counts from 0 and takes the row first: cell(3, 1) reads row 0, column 2.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  bool cursorVisible() const { return cursorVisible_; }
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return {pos.col + 1, pos.row + 1};
  }

 private:
  std::unique_ptr<VTerm, decltype(&vterm_free)> vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
};

bool sameColour(const VTermColor& actual, int pcColour, bool foreground, const TerminalCapabilities& caps,
                bool bold) {
  // A default colour means that no colour was sent for the cell, which is wrong even where the
  // default looks the same.
  if (VTERM_COLOR_IS_DEFAULT_FG(&actual) || VTERM_COLOR_IS_DEFAULT_BG(&actual)) return false;
  if (caps.trueColour) {
    const Rgb rgb = pcPalette(pcColour);
    return VTERM_COLOR_IS_RGB(&actual) && actual.rgb.red == rgb.red && actual.rgb.green == rgb.green &&
           actual.rgb.blue == rgb.blue;
  }
  if (!VTERM_COLOR_IS_INDEXED(&actual)) return false;
  // The PC and ANSI number the eight colours differently: PC 1, blue, is ANSI 4.
  const int ansi = ansiColour(pcColour & 7);
  if (!foreground) return actual.indexed.idx == ansi;
  // Bright colours are the indexes from 8 up: PC 14 has 6 in its low bits, which is ANSI 3, so
  // index 11.
  if (caps.colours >= 16) return actual.indexed.idx == ansi + (pcColour >= 8 ? 8 : 0);
  // With eight colours bold stands for bright, so bold must be on for PC 8 to 15 and off for the
  // rest.
  return actual.indexed.idx == ansi && bold == (pcColour >= 8);
}

// Compares every cell the emulator shows with the screen; returns the first
// mismatch, or an empty string.
std::string mismatch(const Emulator& emulator, const TextScreen& screen, const TerminalCapabilities& caps) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const VTermScreenCell cell = emulator.cell(col, row);
      const std::uint8_t code = screen.character(col, row);
      char32_t expected = cp437ToUnicode(code);
      if (caps.glyphs == GlyphSet::Ascii) expected = static_cast<unsigned char>(cp437ToAscii(code));
      // libvterm leaves chars[0] at 0 in an erased cell; that counts as a space, since blanks may
      // be drawn by erasing.
      const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      const std::uint8_t attribute = screen.attribute(col, row);
      const std::string where = "(" + std::to_string(col) + "," + std::to_string(row) + ") ";
      if (shown != expected) return where + "glyph U+" + std::to_string(shown);
      if (!sameColour(cell.fg, attribute & 0x0F, true, caps, cell.attrs.bold)) return where + "foreground";
      // The mask leaves out bit 7, the blink bit, so 0x9F is compared as background 1.
      if (!sameColour(cell.bg, (attribute >> 4) & 0x07, false, caps, false)) return where + "background";
    }
  }
  return {};
}

TextScreen filled(std::uint8_t character, std::uint8_t attribute) {
  TextScreen screen;
  fillCells(screen, 1, 1, 80, 25, character, CellPlane::Character);
  fillCells(screen, 1, 1, 80, 25, attribute, CellPlane::Attribute);
  return screen;
}

// DisplayState points to the screen instead of copying it, so the screen must outlive it, and
// later changes to the screen appear in the next frame. The cursor is hidden only through the
// default cursor shape.
DisplayState hiddenCursor(const TextScreen& screen) {
  DisplayState display;
  display.screen = &screen;
  return display;
}

// Values such as 0x17, 0x18 and 0x1E share a background and differ in brightness, and 0x9F has the
// blink bit, so random screens bring up these cases of colour change.
const std::vector<std::uint8_t> kAttributes = {0x07, 0x17, 0x18, 0x1E, 0x4F, 0x70, 0x74, 0x9F, 0x08, 0x61};

// A screen like the program's: areas of colour, blank runs, boxes and text,
// from a seed.
TextScreen randomScreen(std::mt19937& random) {
  TextScreen screen = filled(' ', 0x17);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int area = 0; area < 12; ++area) {
    const int col1 = pick(1, 80);
    const int row1 = pick(1, 25);
    const int col2 = pick(col1, 80);
    const int row2 = pick(row1, 25);
    const auto attribute = kAttributes[static_cast<std::size_t>(pick(0, static_cast<int>(kAttributes.size()) - 1))];
    fillCells(screen, col1, row1, col2, row2, attribute, CellPlane::Attribute);
    // One area in three is blanked, which gives runs of spaces that may be erased instead of
    // written.
    if (pick(0, 2) == 0) fillCells(screen, col1, row1, col2, row2, ' ', CellPlane::Character);
  }
  for (int text = 0; text < 40; ++text) {
    const int col = pick(1, 80);
    const int row = pick(1, 25);
    // At column 80 the limit is 81 - 80 = 1, so text ends at the right edge and does not run on
    // into the next row.
    const int length = pick(1, 81 - col);
    for (int i = 0; i < length; ++i) {
      // About a quarter are spaces; the rest are any of the 256 codes, control codes included.
      screen.bytes[static_cast<std::size_t>(TextScreen::offset(col + i, row))] =
          static_cast<std::uint8_t>(pick(0, 3) == 0 ? ' ' : pick(0, 255));
    }
  }
  return screen;
}

struct CapabilityCase {
  const char* name;
  TerminalCapabilities caps;
};

const std::vector<CapabilityCase> kTerminals = {
    {"Unicode16Bce", {GlyphSet::Unicode, false, 16, true}},
    {"Unicode16NoBce", {GlyphSet::Unicode, false, 16, false}},
    {"Unicode8", {GlyphSet::Unicode, false, 8, true}},
    {"TrueColour", {GlyphSet::Unicode, true, 256, true}},
    {"Ascii8NoBce", {GlyphSet::Ascii, false, 8, false}},
};

class RendererEmulationTest : public ::testing::TestWithParam<CapabilityCase> {};

// Frames of random changes, each fed to the emulator: after every frame the
// emulator must show exactly the screen, glyphs and colours.
TEST_P(RendererEmulationTest, EveryFrameLeavesTheTerminalShowingTheScreen) {
  const TerminalCapabilities caps = GetParam().caps;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    Emulator emulator;
    Renderer renderer(caps);
    TextScreen screen = randomScreen(random);
    for (int step = 0; step < 12; ++step) {
      DisplayState display = hiddenCursor(screen);
      if (step % 3 == 2) {
        display.cursorShape = CursorShape::Normal;
        display.cursorColumn = 1 + static_cast<int>(random() % 80);
        display.cursorRow = 1 + static_cast<int>(random() % 25);
      }
      // A full repaint in the middle of a run must fit the frames before and after it.
      if (step == 7) renderer.invalidate();
      emulator.feed(renderer.frame(display));
      // Stops at the first mismatch, since later frames build on what the emulator shows now.
      ASSERT_EQ(mismatch(emulator, screen, caps), "") << "seed " << seed << " step " << step;
      EXPECT_EQ(emulator.cursorVisible(), display.cursorShape == CursorShape::Normal);
      if (display.cursorShape == CursorShape::Normal) {
        EXPECT_EQ(emulator.cursor(), std::make_pair(display.cursorColumn, display.cursorRow));
      }
      // Change a few areas for the next frame.
      const TextScreen next = randomScreen(random);
      for (int k = 0; k < 3; ++k) {
        const int row = 1 + static_cast<int>(random() % 25);
        const int col1 = 1 + static_cast<int>(random() % 80);
        // From column 75 the remainder is 0 to 5, so the stretch ends at column 80 at most.
        const int col2 = col1 + static_cast<int>(random() % static_cast<unsigned>(81 - col1)) ;
        for (int col = col1; col <= col2 && col <= 80; ++col) {
          const auto at = static_cast<std::size_t>(TextScreen::offset(col, row));
          screen.bytes[at] = next.bytes[at];
          screen.bytes[at + 1] = next.bytes[at + 1];
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererEmulationTest, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RendererTest, FirstFrameDrawsEveryCellOverWhateverWasThere) {
  const TerminalCapabilities caps{};
  Emulator emulator;
  // The emulator now has red cells and red as its current background; a first frame that relied on
  // default colours would show it.
  emulator.feed("garbage left by the shell\x1b[41m\x1b[2J");
  Renderer renderer(caps);
  const TextScreen screen = filled(0xB1, 0x18);
  emulator.feed(renderer.frame(hiddenCursor(screen)));
  EXPECT_EQ(mismatch(emulator, screen, caps), "");
  EXPECT_FALSE(emulator.cursorVisible());
}

TEST(RendererTest, AnUnchangedFrameSendsNothing) {
  Renderer renderer(TerminalCapabilities{});
  TextScreen screen = filled(' ', 0x17);
  putText(screen, 10, 10, "HELLO");
  DisplayState display = hiddenCursor(screen);
  EXPECT_FALSE(renderer.frame(display).empty());
  EXPECT_EQ(renderer.frame(display), "");
  display.cursorShape = CursorShape::Normal;
  display.cursorColumn = 5;
  display.cursorRow = 24;
  EXPECT_EQ(renderer.frame(display), "\x1b[24;5H\x1b[?25h");
  EXPECT_EQ(renderer.frame(display), "");
  // Byte 1 is the attribute of the top left cell: 0x17 becomes 0x97, which looks the same without
  // blink.
  screen.bytes[1] |= 0x80;
  EXPECT_EQ(renderer.frame(display), "") << "the blink bit is not shown";
}

TEST(RendererTest, OneChangedCellIsOneMoveOneColourChangeOneGlyph) {
  Renderer renderer(TerminalCapabilities{});
  TextScreen screen = filled(' ', 0x17);
  renderer.frame(hiddenCursor(screen));
  screen.bytes[TextScreen::offset(10, 5)] = 0xC9;
  screen.bytes[TextScreen::offset(10, 5) + 1] = 0x4F;
  EXPECT_EQ(renderer.frame(hiddenCursor(screen)), "\x1b[5;10H\x1b[97;41m╔");
}

TEST(RendererTest, BottomRightCellIsWrittenWithoutScrolling) {
  const TerminalCapabilities caps{GlyphSet::Unicode, false, 16, false};
  Emulator emulator;
  Renderer renderer(caps);
  TextScreen screen = filled(' ', 0x07);
  putText(screen, 1, 1, "TOP");
  emulator.feed(renderer.frame(hiddenCursor(screen)));
  // The last cell of the screen, where a wrapping terminal could scroll; TOP still in row 1 shows
  // that nothing moved.
  screen.bytes[TextScreen::offset(80, 25)] = 'Z';
  const std::string bytes = renderer.frame(hiddenCursor(screen));
  EXPECT_EQ(bytes, "\x1b[25;80HZ");
  emulator.feed(bytes);
  EXPECT_EQ(mismatch(emulator, screen, caps), "");
}

// The grid of the main screen: 16-cell records; the bar moves from one record
// to the next in the same row.
TEST(RendererTest, MovingTheHighlightBarCostsFewBytes) {
  for (const CapabilityCase& terminal : kTerminals) {
    Renderer renderer(terminal.caps);
    TextScreen screen = filled(' ', 0x17);
    fillCells(screen, 3, 6, 78, 14, 0x70, CellPlane::Attribute);
    for (int row = 6; row <= 14; ++row) {
      // Records start 19 columns apart, so their texts begin in columns 4, 23, 42 and 61, and the
      // bars at 3 and 22.
      for (int column = 0; column < 4; ++column) putText(screen, 4 + column * 19, row, "SCRIPT" + std::to_string(row) + "  ");
    }
    fillCells(screen, 3, 8, 18, 8, 0x4F, CellPlane::Attribute);
    renderer.frame(hiddenCursor(screen));
    fillCells(screen, 3, 8, 18, 8, 0x70, CellPlane::Attribute);
    fillCells(screen, 22, 8, 37, 8, 0x4F, CellPlane::Attribute);
    const std::size_t bytes = renderer.frame(hiddenCursor(screen)).size();
    // Two bars of 16 cells change colour, 32 cells in all, so 120 bytes is under four a cell with
    // moves and colours included.
    EXPECT_LT(bytes, 120u) << terminal.name;
    fillCells(screen, 22, 8, 37, 8, 0x70, CellPlane::Attribute);
    fillCells(screen, 22, 9, 37, 9, 0x4F, CellPlane::Attribute);
    EXPECT_LT(renderer.frame(hiddenCursor(screen)).size(), 120u) << terminal.name << " down a row";
  }
}

TEST(RendererTest, BlankRunsAreErasedOnlyWhereTheTerminalHasBackColourErase) {
  TextScreen screen = filled(' ', 0x17);
  const std::string withBce = Renderer({GlyphSet::Unicode, false, 16, true}).frame(hiddenCursor(screen));
  const std::string withoutBce = Renderer({GlyphSet::Unicode, false, 16, false}).frame(hiddenCursor(screen));
  // ESC [ 80 X erases a whole row, but gives blue blanks only where erased cells take the current
  // background.
  EXPECT_NE(withBce.find("\x1b[80X"), std::string::npos);
  EXPECT_LT(withBce.size(), 1000u);
  EXPECT_EQ(withoutBce.find('X'), std::string::npos);
  EXPECT_EQ(withoutBce.find("\x1b[K"), std::string::npos);
  EXPECT_GE(withoutBce.size(), 2000u) << "every cell written";
}

TEST(RendererTest, InvalidateRepaintsEverything) {
  Renderer renderer({GlyphSet::Unicode, false, 16, false});
  const TextScreen screen = filled('.', 0x70);
  const std::string first = renderer.frame(hiddenCursor(screen));
  EXPECT_EQ(renderer.frame(hiddenCursor(screen)), "");
  renderer.invalidate();
  EXPECT_EQ(renderer.frame(hiddenCursor(screen)), first);
}

TEST(RendererTest, NoControlByteOfTheScreenReachesTheTerminal) {
  TextScreen screen;
  // The 2000 cells run through all 256 codes more than seven times; the cast keeps the low eight
  // bits.
  for (int i = 0; i < 2000; ++i) {
    screen.bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i);
    screen.bytes[static_cast<std::size_t>(2 * i + 1)] = 0x07;
  }
  for (const GlyphSet glyphs : {GlyphSet::Unicode, GlyphSet::Latin1, GlyphSet::Latin9, GlyphSet::Ascii}) {
    const std::string bytes = Renderer({glyphs, false, 16, false}).frame(hiddenCursor(screen));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        // Skip the control sequence: ESC [ parameters final.
        ASSERT_EQ(bytes[i + 1], '[');
        // Both bytes are skipped at once because [ is 0x5B, itself in the range of final bytes,
        // and would end the loop below too soon. The final byte is passed by the outer ++i.
        i += 2;
        while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
        continue;
      }
      ASSERT_FALSE(byte < 0x20 && byte != '\r') << "byte " << int{byte} << " at " << i;
      ASSERT_NE(byte, 0x7F);
      if (glyphs == GlyphSet::Latin1 || glyphs == GlyphSet::Latin9) {
        // 80 to 9F are control codes in the Latin sets. In UTF-8 they are ordinary continuation
        // bytes, so Unicode is not checked for them.
        ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << i;
      }
      if (glyphs == GlyphSet::Ascii) {
        ASSERT_LT(byte, 0x80) << i;
      }
    }
  }
}

// 25 rows show everything; 24 go without a row of blanks in one colour, the
// top one first, never the one the cursor shows on.
TEST(ShownRowsTest, TwentyFourRowsLeaveOutABlankRow) {
  TextScreen blankTop = filled(' ', 0x17);
  putText(blankTop, 1, 25, "shadow");
  TextScreen blankBottom = filled(' ', 0x07);
  putText(blankBottom, 1, 1, "EXIT");
  // With both edge rows blank the cursor decides: hidden, row 1 goes; on row 1, row 25 goes.
  TextScreen bothBlank = filled(' ', 0x07);
  TextScreen neither = filled(' ', 0x17);
  putText(neither, 1, 1, "top");
  putText(neither, 1, 25, "bottom");
  TextScreen twoColours = filled(' ', 0x17);
  // One cell that differs only in its foreground, 0x18 for 0x17, is enough to keep the top row
  // from being left out, though it looks blank.
  fillCells(twoColours, 40, 1, 40, 1, 0x18, CellPlane::Attribute);
  putText(twoColours, 1, 25, "bottom");
  struct Case {
    const char* name;
    const TextScreen* screen;
    int cursorRow;  // 0: hidden
    int rows;
    std::optional<ShownRows> shown;
  };
  const Case cases[] = {
      {"25 rows", &neither, 0, 25, ShownRows{1, 25}},
      {"40 rows", &neither, 0, 40, ShownRows{1, 25}},
      {"blank top", &blankTop, 0, 24, ShownRows{2, 25}},
      {"blank top, cursor below", &blankTop, 24, 24, ShownRows{2, 25}},
      {"blank bottom", &blankBottom, 2, 24, ShownRows{1, 24}},
      {"cursor on the blank top", &bothBlank, 1, 24, ShownRows{1, 24}},
      {"cursor hidden on the top", &bothBlank, 0, 24, ShownRows{2, 25}},
      {"no blank row", &neither, 0, 24, std::nullopt},
      {"two colours are no margin", &twoColours, 0, 24, std::nullopt},
      {"23 rows", &bothBlank, 0, 23, std::nullopt},
  };
  for (const Case& c : cases) {
    DisplayState display = hiddenCursor(*c.screen);
    if (c.cursorRow > 0) {
      display.cursorShape = CursorShape::Normal;
      display.cursorRow = c.cursorRow;
    }
    EXPECT_EQ(shownRows(display, c.rows), c.shown) << c.name;
  }
}

TEST(RendererTest, RowsTwoToTwentyFiveShowFromTheTerminalsTop) {
  const TerminalCapabilities caps{};
  Emulator emulator;
  Renderer renderer(caps);
  TextScreen screen = filled(' ', 0x17);
  putText(screen, 3, 2, "SECOND");
  putText(screen, 5, 25, "LAST");
  DisplayState display = hiddenCursor(screen);
  display.cursorShape = CursorShape::Normal;
  display.cursorColumn = 7;
  display.cursorRow = 24;
  // Screen row r is drawn on terminal row r - 1, so LAST from row 25 is on 24 and the cursor from
  // 24 on 23.
  emulator.feed(renderer.frame(display, {2, 25}));
  EXPECT_EQ(emulator.cell(3, 1).chars[0], U'S');
  EXPECT_EQ(emulator.cell(5, 24).chars[0], U'L');
  EXPECT_EQ(emulator.cursor(), std::make_pair(7, 23));
  // A change is sent to where its row is shown.
  putText(screen, 10, 10, "Z");
  // Row 10 goes out as 9. Writing Z moved the cursor, so it is put back to its place.
  EXPECT_EQ(renderer.frame(display, {2, 25}), "\x1b[9;10HZ\x1b[23;7H");
  // Other rows repaint everything.
  EXPECT_NE(renderer.frame(display).find("\x1b[2J"), std::string::npos);
}

TEST(RendererTest, TerminalColoursCellsUseTheTerminalsDefaults) {
  const TerminalCapabilities caps{};
  Emulator emulator;
  Renderer renderer(caps);
  TextScreen screen = filled(' ', 0x17);
  fillCells(screen, 1, 6, 80, 25, 0x07, CellPlane::Attribute);
  putText(screen, 1, 7, "grey");
  DisplayState display = hiddenCursor(screen);
  display.terminalColours = 0x07;
  emulator.feed(renderer.frame(display));
  // One cell with text and two blanks, since blanks may be drawn in another way and must use the
  // defaults too.
  for (const auto& [col, row] : {std::pair{1, 7}, {80, 6}, {40, 25}}) {
    const VTermScreenCell cell = emulator.cell(col, row);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) << col << "," << row;
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << col << "," << row;
  }
  EXPECT_TRUE(sameColour(emulator.cell(1, 5).bg, 1, false, caps, false)) << "the blue above stays blue";
  EXPECT_EQ(emulator.cell(1, 7).chars[0], U'g');
}

// Without Unicode the frame lines come from the terminal's line-drawing set,
// as terminfo's acsc names it (xterm's entry here); double lines are drawn
// single. Text after the frame is no longer in that set.
TEST(RendererTest, FrameLinesUseTheTerminalsLineDrawingSet) {
  const TerminalCapabilities caps{GlyphSet::Ascii, false, 16, true};
  // acsc holds pairs, the VT100 name of a line and the byte to send for it, here the same; the two
  // escapes switch the set on and back to ASCII.
  const LineDrawing lines =
      lineDrawingFromAcsc("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B");
  Emulator emulator;
  Renderer renderer(caps, lines);
  TextScreen screen = filled(' ', 0x70);
  // In code page 437 these are a single-line frame top with a branch, then a double-line one. The
  // A follows to show that letters are not drawn as lines.
  putText(screen, 1, 1, "\xDA\xC4\xC2\xBF \xC9\xCD\xBB A");
  putText(screen, 1, 2, "\xB3\xDB\xC0\xD9");
  const std::string bytes = renderer.frame(hiddenCursor(screen));
  emulator.feed(bytes);
  const std::u32string expected = U"┌─┬┐ ┌─┐ A";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char32_t shown = emulator.cell(static_cast<int>(i) + 1, 1).chars[0];
    EXPECT_EQ(shown == 0 ? U' ' : shown, expected[i]) << i;
  }
  EXPECT_EQ(emulator.cell(1, 2).chars[0], U'│');
  EXPECT_EQ(emulator.cell(2, 2).chars[0], U'#') << "a block has no line of the set";
  EXPECT_EQ(emulator.cell(4, 2).chars[0], U'┘');
  // The frame ends with ASCII switched back on, so the set does not carry over to what is sent
  // next.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1b(B");
  // An acsc without a line leaves that line to the ASCII stand-in.
  EXPECT_EQ(lineDrawingFromAcsc("qq", "\x1b(0", "\x1b(B").bytes[0xB3], 0);
  // 0xC4 is the horizontal line that qq does name, so only the empty switches can make it 0.
  EXPECT_EQ(lineDrawingFromAcsc("qq", "", "").bytes[0xC4], 0) << "no way to switch the set";
}

TEST(GlyphBytesTest, EachGlyphSetShowsWhatItCan) {
  struct Case {
    std::uint8_t code;
    std::string unicode, latin1, ascii;
  };
  // A code falls back step by step: 0x14 is a pilcrow in Unicode, the single byte B6 in Latin-1
  // and a P in ASCII. Code 0 is drawn as a space.
  const std::vector<Case> cases = {
      {0x00, " ", " ", " "},      {0x41, "A", "A", "A"},         {0x01, "☺", "o", "o"},
      {0x7F, "⌂", "?", "?"},      {0x82, "é", "\xE9", "e"},      {0xC9, "╔", "+", "+"},
      {0xCD, "═", "-", "-"},      {0xBA, "║", "|", "|"},         {0xDB, "█", "#", "#"},
      {0xB0, "░", "#", "#"},      {0x14, "¶", "\xB6", "P"},      {0xFA, "·", "\xB7", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyphBytes(c.code, GlyphSet::Unicode), c.unicode) << int{c.code};
    EXPECT_EQ(glyphBytes(c.code, GlyphSet::Latin1), c.latin1) << int{c.code};
    EXPECT_EQ(glyphBytes(c.code, GlyphSet::Ascii), c.ascii) << int{c.code};
  }
}

TEST(ColourTest, PcColoursMapToAnsiAndThePalette) {
  struct Case {
    int pc;
    const char* ansi16;
    const char* ansi8;
    const char* trueColour;
  };
  // Each as the foreground on black, from an unknown terminal state.
  const std::vector<Case> cases = {
      {0, "30", "30", "0;0;0"},          {1, "34", "34", "0;0;170"},        {2, "32", "32", "0;170;0"},
      {3, "36", "36", "0;170;170"},      {4, "31", "31", "170;0;0"},        {5, "35", "35", "170;0;170"},
      {6, "33", "33", "170;85;0"},       {7, "37", "37", "170;170;170"},    {8, "90", "1;30", "85;85;85"},
      {9, "94", "1;34", "85;85;255"},    {10, "92", "1;32", "85;255;85"},   {11, "96", "1;36", "85;255;255"},
      {12, "91", "1;31", "255;85;85"},   {13, "95", "1;35", "255;85;255"},  {14, "93", "1;33", "255;255;85"},
      {15, "97", "1;37", "255;255;255"},
  };
  for (const Case& c : cases) {
    const auto attribute = static_cast<std::uint8_t>(c.pc);
    // From an unknown state the sequence starts with a reset, 0, and names both colours; the black
    // background is 40.
    EXPECT_EQ(colourTransition(std::nullopt, attribute, ColourMode::Ansi16), std::string("\x1b[0;") + c.ansi16 + ";40m");
    EXPECT_EQ(colourTransition(std::nullopt, attribute, ColourMode::Ansi8), std::string("\x1b[0;") + c.ansi8 + ";40m");
    EXPECT_EQ(colourTransition(std::nullopt, attribute, ColourMode::TrueColour),
              std::string("\x1b[0;38;2;") + c.trueColour + ";48;2;0;0;0m");
    if (c.pc < 8) {
      // The same colour as the background, under black.
      const auto background = static_cast<std::uint8_t>(c.pc << 4);
      // Takes the colour digit of the foreground code: 34 gives 4, so blue as background is 44.
      const std::string ansi = std::to_string(40 + (std::string(c.ansi16)[1] - '0'));
      EXPECT_EQ(colourTransition(std::nullopt, background, ColourMode::Ansi16), "\x1b[0;30;" + ansi + "m");
      EXPECT_EQ(colourTransition(std::nullopt, background, ColourMode::TrueColour),
                std::string("\x1b[0;38;2;0;0;0;48;2;") + c.trueColour + "m");
    }
  }
}

TEST(ColourTest, TransitionsSendOnlyWhatChanges) {
  struct Case {
    std::uint8_t from, to;
    ColourMode mode;
    const char* expected;
  };
  // A reset also clears both colours, so they are sent again even if unchanged, as 44 is from 0x17
  // to 0x18. From 0x1E to 0x4F both foregrounds are bright, so 37 and 41 are enough.
  const std::vector<Case> cases = {
      {0x17, 0x17, ColourMode::Ansi16, ""},
      {0x17, 0x97, ColourMode::Ansi16, ""},  // blink is not shown
      {0x17, 0x1E, ColourMode::Ansi16, "\x1b[93m"},
      {0x17, 0x70, ColourMode::Ansi16, "\x1b[30;47m"},
      {0x70, 0x74, ColourMode::Ansi16, "\x1b[31m"},
      {0x17, 0x18, ColourMode::Ansi8, "\x1b[0;1;30;44m"},  // bold on takes a reset
      {0x18, 0x17, ColourMode::Ansi8, "\x1b[0;37;44m"},    // and so does bold off
      {0x1E, 0x4F, ColourMode::Ansi8, "\x1b[37;41m"},      // bold stays
      {0x70, 0x74, ColourMode::TrueColour, "\x1b[38;2;170;0;0m"},
      {0x17, 0x47, ColourMode::TrueColour, "\x1b[48;2;170;0;0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourTransition(c.from, c.to, c.mode), c.expected)
        << std::hex << int{c.from} << "->" << int{c.to} << " mode " << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace kinetor::terminal
