/*
 * Checks how a locale codeset, a colour announcement and a terminal name are turned into terminal
 * settings. The first two are plain functions from string to answer; the profile tests load
 * terminfo entries by name and compare colours, key sequences and line-drawing bytes with expected
 * values. They depend on the entries installed on the host.
 */
#include "platform/posix/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kinetor::platform {
namespace {

TEST(TerminalCapabilitiesTest, LocaleCodesetChoosesGlyphsAndInput) {
  struct Row {
    const char* codeset;
    terminal::GlyphSet glyphs;
    terminal::InputCharset input;
  };
  // An unrecognised or empty codeset falls back to ASCII glyphs but still reads input as UTF-8, so
  // output and input are chosen separately.
  for (const Row& row : {
           Row{"UTF-8", terminal::GlyphSet::Unicode, terminal::InputCharset::Utf8},
           Row{"utf8", terminal::GlyphSet::Unicode, terminal::InputCharset::Utf8},
           Row{"ISO-8859-1", terminal::GlyphSet::Latin1, terminal::InputCharset::Latin1},
           Row{"ISO8859-1", terminal::GlyphSet::Latin1, terminal::InputCharset::Latin1},
           Row{"ISO-8859-15", terminal::GlyphSet::Latin9, terminal::InputCharset::Latin9},
           Row{"ANSI_X3.4-1968", terminal::GlyphSet::Ascii, terminal::InputCharset::Utf8},
           Row{"KOI8-R", terminal::GlyphSet::Ascii, terminal::InputCharset::Utf8},
           Row{"", terminal::GlyphSet::Ascii, terminal::InputCharset::Utf8},
       }) {
    SCOPED_TRACE(row.codeset);
    EXPECT_EQ(glyphSetForCodeset(row.codeset), row.glyphs);
    EXPECT_EQ(inputCharsetForCodeset(row.codeset), row.input);
  }
}

TEST(TerminalCapabilitiesTest, TrueColourOnlyWhenAnnounced) {
  EXPECT_TRUE(announcesTrueColour("truecolor"));
  EXPECT_TRUE(announcesTrueColour("24bit"));
  EXPECT_FALSE(announcesTrueColour(nullptr));
  EXPECT_FALSE(announcesTrueColour(""));
  EXPECT_FALSE(announcesTrueColour("yes"));
}

// Scans the profile's key list for an exact match of the whole sequence; the first match wins and
// 0 means the sequence is not bound.
terminal::KeyCode keyFor(const TerminalProfile& profile, std::string_view bytes) {
  for (const auto& [sequence, key] : profile.keys) {
    if (sequence == bytes) return key;
  }
  return 0;
}

TEST(TerminalCapabilitiesTest, TerminfoEntries) {
  const TerminalProfile xterm = loadTerminalProfile("xterm-256color", -1);
  EXPECT_EQ(xterm.name, "xterm-256color");
  EXPECT_EQ(xterm.capabilities.colours, 256);
  EXPECT_TRUE(xterm.capabilities.backColourErase);
  EXPECT_EQ(keyFor(xterm, "\x1bOP"), terminal::kKeyF1);
  EXPECT_EQ(keyFor(xterm, "\x1bOA"), terminal::kKeyUp);  // application mode: smkx is needed
  EXPECT_FALSE(xterm.keypadTransmit.empty());
  EXPECT_FALSE(xterm.keypadLocal.empty());
  // The VT100 line-drawing set: ESC ( 0, where q draws a horizontal line.
  EXPECT_EQ(xterm.lineDrawing.enter, "\x1b(0");
  EXPECT_EQ(xterm.lineDrawing.leave, "\x1b(B");
  // In code page 437, 0xC4 is the horizontal line and 0xDA the upper left corner, which the VT100
  // set draws as q and l.
  EXPECT_EQ(xterm.lineDrawing.bytes[0xC4], 'q');
  EXPECT_EQ(xterm.lineDrawing.bytes[0xDA], 'l');
  EXPECT_TRUE(xterm.movesCursor);

  const TerminalProfile dumb = loadTerminalProfile("dumb", -1);
  EXPECT_EQ(dumb.name, "dumb");
  EXPECT_FALSE(dumb.movesCursor);

  // GNU screen has no back-colour erase.
  const TerminalProfile screen = loadTerminalProfile("screen", -1);
  EXPECT_FALSE(screen.capabilities.backColourErase);
  EXPECT_EQ(screen.capabilities.colours, 8);

  const TerminalProfile console = loadTerminalProfile("linux", -1);
  // The Linux console sends its own sequence for F1, not the ESC O P of xterm, so this fails if
  // the keys don't come from the named entry.
  EXPECT_EQ(keyFor(console, "\x1b[[A"), terminal::kKeyF1);
}

TEST(TerminalCapabilitiesTest, UnknownTermFallsBackToXterm) {
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // deduce.
  for (const char* term : {"no-such-terminal-kinetor", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term ? term : "(unset)");
    const TerminalProfile profile = loadTerminalProfile(term, -1);
    EXPECT_EQ(profile.name, "xterm");
    EXPECT_EQ(keyFor(profile, "\x1bOP"), terminal::kKeyF1);
    EXPECT_GE(profile.capabilities.colours, 8);
  }
}

}  // namespace
}  // namespace kinetor::platform
