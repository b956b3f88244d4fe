/*
 * Feeds terminal bytes with invented times to KeyDecoder and compares the keys each call gives
 * back. Time is an argument of feed, not a clock, so the tests of the Esc delay are exact and need
 * no sleeping, and a feed of no bytes only lets time pass. A decoder keeps unfinished sequences
 * between calls, so each row of a table gets a new one, while the steps within a row share theirs.
 * Typed characters are expected as code page 437 bytes, and Alt keys as 256 plus a scan code.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinetor::terminal {
namespace {

using Keys = std::vector<KeyCode>;
using std::chrono::milliseconds;

// Alt keys lie above the one-byte characters: Alt+A is 256 + 0x1E = 286.
constexpr KeyCode kAlt = 256;

// Feeds everything at once, then lets any delay run out.
Keys decodeAll(KeyDecoder& decoder, std::string_view bytes) {
  Keys keys = decoder.feed(bytes, milliseconds(0));
  // The longest delay allowed ends a pending Esc whatever delay the decoder was built with; its
  // keys come after those of the first call.
  const Keys late = decoder.feed("", milliseconds(kMaxEscDelayMs));
  keys.insert(keys.end(), late.begin(), late.end());
  return keys;
}

struct TerminalRow {
  const char* terminal;
  std::string bytes;
  // Shift, Ctrl and Alt are not reported with these keys, so Ctrl-Up, ESC [ 1 ; 5 A, is expected
  // as plain kKeyUp.
  KeyCode key;
};

// What each terminal sends, written down from the terminals rather than from
// the decoder's table.
const std::vector<TerminalRow> kTerminalRows = {
    {"xterm F1", "\x1bOP", kKeyF1},
    {"xterm F2", "\x1bOQ", kKeyF2},
    {"xterm F3", "\x1bOR", kKeyF3},
    {"xterm F4", "\x1bOS", kKeyF4},
    {"xterm F5", "\x1b[15~", kKeyF5},
    {"xterm F6", "\x1b[17~", kKeyF6},
    {"xterm F7", "\x1b[18~", kKeyF7},
    {"xterm F8", "\x1b[19~", kKeyF8},
    {"xterm F9", "\x1b[20~", kKeyF9},
    {"xterm F10", "\x1b[21~", kKeyF10},
    {"xterm Home", "\x1b[H", kKeyHome},
    {"xterm End", "\x1b[F", kKeyEnd},
    {"xterm application Home", "\x1bOH", kKeyHome},
    {"xterm application End", "\x1bOF", kKeyEnd},
    {"xterm Up", "\x1b[A", kKeyUp},
    {"xterm Down", "\x1b[B", kKeyDown},
    {"xterm Right", "\x1b[C", kKeyRight},
    {"xterm Left", "\x1b[D", kKeyLeft},
    {"xterm application Up", "\x1bOA", kKeyUp},
    {"xterm application Down", "\x1bOB", kKeyDown},
    {"xterm application Right", "\x1bOC", kKeyRight},
    {"xterm application Left", "\x1bOD", kKeyLeft},
    {"xterm Insert", "\x1b[2~", kKeyInsert},
    {"xterm Delete", "\x1b[3~", kKeyDelete},
    {"xterm PgUp", "\x1b[5~", kKeyPgUp},
    {"xterm PgDn", "\x1b[6~", kKeyPgDn},
    {"xterm keypad Enter", "\x1bOM", kKeyEnter},
    {"xterm keypad 7", "\x1bOw", '7'},
    {"xterm keypad minus", "\x1bOm", '-'},
    {"xterm Ctrl-Up", "\x1b[1;5A", kKeyUp},
    {"xterm Shift-Right", "\x1b[1;2C", kKeyRight},
    {"xterm Ctrl-Home", "\x1b[1;5H", kKeyHome},
    {"xterm Shift-F1", "\x1b[1;2P", kKeyF1},
    {"xterm Ctrl-F4", "\x1b[1;5S", kKeyF4},
    {"xterm Shift-F5", "\x1b[15;2~", kKeyF5},
    {"xterm Alt-PgDn", "\x1b[6;3~", kKeyPgDn},
    {"old xterm Shift-F1", "\x1bO2P", kKeyF1},
    {"VTE F1", "\x1bOP", kKeyF1},
    {"VTE Home", "\x1b[H", kKeyHome},
    {"VTE application End", "\x1bOF", kKeyEnd},
    {"VTE F10", "\x1b[21~", kKeyF10},
    {"tmux Home", "\x1b[1~", kKeyHome},
    {"tmux End", "\x1b[4~", kKeyEnd},
    {"tmux F1", "\x1bOP", kKeyF1},
    {"screen Home", "\x1b[1~", kKeyHome},
    {"screen End", "\x1b[4~", kKeyEnd},
    {"rxvt Home", "\x1b[7~", kKeyHome},
    {"rxvt End", "\x1b[8~", kKeyEnd},
    {"rxvt F1", "\x1b[11~", kKeyF1},
    {"rxvt F4", "\x1b[14~", kKeyF4},
    {"rxvt Ctrl-Home", "\x1b[7^", kKeyHome},
    {"rxvt Shift-End", "\x1b[8$", kKeyEnd},
    {"rxvt Shift-Up", "\x1b[a", kKeyUp},
    {"rxvt Ctrl-Left", "\x1bOd", kKeyLeft},
    {"PuTTY F1", "\x1b[11~", kKeyF1},
    {"PuTTY F2", "\x1b[12~", kKeyF2},
    {"PuTTY F3", "\x1b[13~", kKeyF3},
    {"PuTTY F4", "\x1b[14~", kKeyF4},
    {"PuTTY Home", "\x1b[1~", kKeyHome},
    {"Linux console F1", "\x1b[[A", kKeyF1},
    {"Linux console F2", "\x1b[[B", kKeyF2},
    {"Linux console F3", "\x1b[[C", kKeyF3},
    {"Linux console F4", "\x1b[[D", kKeyF4},
    {"Linux console F5", "\x1b[[E", kKeyF5},
    {"Linux console F6", "\x1b[17~", kKeyF6},
    {"Linux console Home", "\x1b[1~", kKeyHome},
    {"Linux console End", "\x1b[4~", kKeyEnd},
};

TEST(KeyDecoderTest, EachTerminalsSequenceIsItsKeyWholeOrByteByByte) {
  for (const TerminalRow& row : kTerminalRows) {
    SCOPED_TRACE(row.terminal);
    KeyDecoder whole;
    EXPECT_EQ(whole.feed(row.bytes, milliseconds(0)), Keys{row.key});
    EXPECT_FALSE(whole.deadline().has_value());

    // A slow link delivers the sequence in pieces, each within the delay.
    KeyDecoder split;
    Keys keys;
    for (std::size_t i = 0; i < row.bytes.size(); ++i) {
      // Bytes come 30 ms apart, so the seventh and last byte of Shift-F5 comes at 180 ms. That is
      // well over 50 ms after the first, and works only because each byte restarts the wait.
      const Keys got = split.feed(row.bytes.substr(i, 1), milliseconds(i * 30));
      keys.insert(keys.end(), got.begin(), got.end());
      if (i + 1 < row.bytes.size()) {
        // A key this early would mean that a mere beginning was taken as complete, such as ESC O
        // of F1 as Alt+O.
        EXPECT_TRUE(keys.empty()) << "after byte " << i;
      }
    }
    EXPECT_EQ(keys, Keys{row.key});
  }
}

TEST(KeyDecoderTest, SingleBytesAndTypedCharacters) {
  struct Row {
    const char* name;
    std::string bytes;
    Keys keys;
    InputCharset charset = InputCharset::Utf8;
  };
  // An e acute is 0x82 in code page 437, whether it comes as C3 A9 in UTF-8 or as E9 in Latin-1. A
  // character without a code there gives no key: BD is one half in Latin-1, key 0xAB, but oe in
  // Latin-9, so nothing. The x after malformed bytes shows that the decoder finds its way back to
  // the next character.
  const std::vector<Row> rows = {
      {"letter", "a", {'a'}},
      {"printable run", "Az~ ", {'A', 'z', '~', ' '}},
      {"CR is Enter", "\r", {kKeyEnter}},
      {"LF is Enter", "\n", {kKeyEnter}},
      {"CR LF of newline mode is one Enter", "\r\n", {kKeyEnter}},
      {"two presses of Enter", "\r\r", {kKeyEnter, kKeyEnter}},
      {"DEL is the PC's Backspace", "\x7f", {8}},
      {"BS", "\b", {8}},
      {"Tab", "\t", {9}},
      {"Ctrl-C is a key", "\x03", {3}},
      {"Ctrl-Z is a key", "\x1a", {26}},
      {"Ctrl-@", std::string(1, '\0'), {256 + 3}},
      {"UTF-8 e acute", "\xc3\xa9", {0x82}},
      {"UTF-8 sharp s", "\xc3\x9f", {0xE1}},
      {"UTF-8 pound sign", "\xc2\xa3", {0x9C}},
      {"UTF-8 box corner", "\xe2\x95\x94", {0xC9}},
      {"UTF-8 not in code page 437", "\xe2\x82\xac", {}},
      {"UTF-8 smiley is not Ctrl-A", "\xe2\x98\xba", {}},
      {"UTF-8 four bytes", "\xf0\x9f\x98\x80x", {'x'}},
      {"overlong UTF-8 dropped", "\xc0\xa9\xe0\x80\xa9x", {'x'}},
      {"surrogate dropped", "\xed\xa0\x80x", {'x'}},
      {"stray continuation byte", "\x80x", {'x'}},
      {"unfinished UTF-8 before ASCII", "\xc3x", {'x'}},
      {"Latin-1 e acute", "\xe9", {0x82}, InputCharset::Latin1},
      {"Latin-1 one half", "\xbd", {0xAB}, InputCharset::Latin1},
      {"Latin-1 C1 byte", "\x85", {}, InputCharset::Latin1},
      {"Latin-9 oe is not one half", "\xbd", {}, InputCharset::Latin9},
      {"Latin-9 e acute", "\xe9", {0x82}, InputCharset::Latin9},
      {"typed ahead in order", "\x1bOPa\x1b[Bq\r", {kKeyF1, 'a', kKeyDown, 'q', kKeyEnter}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder(kDefaultEscDelayMs, row.charset);
    EXPECT_EQ(decodeAll(decoder, row.bytes), row.keys);
  }
}

TEST(KeyDecoderTest, UtfEightCharacterSplitAcrossReads) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.feed("\xe2\x95", milliseconds(0)), Keys{});
  // E2 95 9D is U+255D, code 0xBC. The last byte comes after 500 ms, so the Esc delay must not
  // apply to an unfinished character.
  EXPECT_EQ(decoder.feed("\x9d", milliseconds(500)), Keys{0xBC});
}

TEST(KeyDecoderTest, AltLetterIsTheLettersScanCode) {
  // The PC's scan codes, keyboard row by keyboard row.
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  // Runs beside letters, index by index: ten codes from 0x10 for Q to P, nine from 0x1E for A to
  // L, seven from 0x2C for Z to M.
  const std::vector<int> scanCodes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                      0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                      0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    for (const char letter : {letters[i], static_cast<char>(letters[i] - 'A' + 'a')}) {
      SCOPED_TRACE(std::string("Alt+") + letter);
      KeyDecoder decoder;
      // ESC O and ESC P also begin longer sequences, so their Alt keys come only from the second,
      // late feed in decodeAll.
      EXPECT_EQ(decodeAll(decoder, std::string("\x1b") + letter),
                Keys{static_cast<KeyCode>(kAlt + scanCodes[i])});
    }
  }
}

TEST(KeyDecoderTest, EscTiming) {
  struct Step {
    std::string bytes;
    // Milliseconds since the row's start, not since the step before.
    int at;
    Keys keys;
  };
  struct Row {
    const char* name;
    int escDelay;
    std::vector<Step> steps;
  };
  // The delay is over at exactly 50 ms, not at 49. In the row with restarts, bytes at 0, 40 and 80
  // move the deadline to 50, 90 and 130, so the end at 120 is still in time. A call whose time is
  // past the deadline first settles what was pending: an a at 51 gives Esc and then a, not Alt+A.
  const std::vector<Row> rows = {
      {"lone Esc after the delay", 50, {{"\x1b", 0, {}}, {"", 49, {}}, {"", 50, {kKeyEsc}}}},
      {"Esc Esc gives Esc at once", 50, {{"\x1b\x1b", 0, {kKeyEsc}}, {"", 50, {kKeyEsc}}}},
      {"Esc three times", 50, {{"\x1b\x1b\x1b", 0, {kKeyEsc, kKeyEsc}}, {"", 60, {kKeyEsc}}}},
      {"Esc then a letter after the delay", 50, {{"\x1b", 0, {}}, {"a", 51, {kKeyEsc, 'a'}}}},
      {"Esc then a letter within it is Alt", 50, {{"\x1b", 0, {}}, {"a", 30, {kAlt + 0x1E}}}},
      {"Esc then Enter", 50, {{"\x1b\r", 0, {kKeyEsc, kKeyEnter}}}},
      {"Esc then a digit", 50, {{"\x1b" "5", 0, {kKeyEsc, '5'}}}},
      {"sequence in two reads", 50, {{"\x1b", 0, {}}, {"[A", 20, {kKeyUp}}}},
      {"each byte restarts the delay", 50,
       {{"\x1b", 0, {}}, {"[", 40, {}}, {"1", 80, {}}, {"5~", 120, {kKeyF5}}}},
      {"Esc [ cut short is dropped", 50, {{"\x1b[", 0, {}}, {"", 50, {}}, {"x", 60, {'x'}}}},
      {"Esc O alone is Alt+O", 50, {{"\x1bO", 0, {}}, {"", 50, {kAlt + 0x18}}}},
      {"Esc P alone is Alt+P", 50, {{"\x1bP", 0, {}}, {"", 50, {kAlt + 0x19}}}},
      {"Esc O then Esc is Alt+O", 50, {{"\x1bO\x1b", 0, {kAlt + 0x18}}, {"", 50, {kKeyEsc}}}},
      {"Esc then an arrow: Esc at once", 50, {{"\x1b\x1b[A", 0, {kKeyEsc, kKeyUp}}}},
      {"ESCDELAY lengthens the wait", 200,
       {{"\x1b", 0, {}}, {"", 150, {}}, {"OP", 180, {kKeyF1}}, {"\x1b", 300, {}}, {"", 500, {kKeyEsc}}}},
      {"ESCDELAY of zero", 0, {{"\x1b", 0, {}}, {"", 0, {kKeyEsc}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyDecoder decoder(row.escDelay);
    for (const Step& step : row.steps) {
      EXPECT_EQ(decoder.feed(step.bytes, milliseconds(step.at)), step.keys)
          << "at " << step.at << " ms";
    }
    EXPECT_FALSE(decoder.deadline().has_value());
  }
}

TEST(KeyDecoderTest, PollTimeoutCountsDownToTheDeadline) {
  KeyDecoder decoder(50);
  EXPECT_EQ(decoder.pollTimeout(milliseconds(1000)), -1);
  decoder.feed("\x1b", milliseconds(1000));
  EXPECT_EQ(decoder.deadline(), milliseconds(1050));
  EXPECT_EQ(decoder.pollTimeout(milliseconds(1020)), 30);
  // Past the deadline the difference is -50, but a negative value would make poll wait without
  // end, so the result stops at 0.
  EXPECT_EQ(decoder.pollTimeout(milliseconds(1100)), 0);
}

TEST(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  const std::string overlong = "\x1b[" + std::string(300, '1') + "m";
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"bracketed paste start", "\x1b[200~"},
      {"device attributes reply", "\x1b[?1;2c"},
      {"SGR", "\x1b[0;1;31m"},
      {"focus in", "\x1b[I"},
      {"focus out", "\x1b[O"},
      {"xterm F12", "\x1b[24~"},
      {"unknown SS3", "\x1bOz"},
      {"unknown Linux console key", "\x1b[[Z"},
      // No key sends these; without a modifier they are not SS3 keys either.
      {"CSI M, as a mouse report starts", "\x1b[M"},
      {"CSI p", "\x1b[p"},
      {"CSI X", "\x1b[X"},
      {"CSI P", "\x1b[P"},
      {"CSI 1 A, no modifier", "\x1b[1A"},
      {"OSC ended by BEL", "\x1b]0;title\x07"},
      {"OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"DCS reply", "\x1bP1$r0m\x1b\\"},
      {"APC string", "\x1b_payload\x1b\\"},
      {"overlong control sequence", overlong},
  };
  for (const auto& [name, bytes] : rows) {
    SCOPED_TRACE(name);
    KeyDecoder decoder;
    // The x marks where the sequence ends: taking too few bytes would give further keys, taking
    // too many would lose the x.
    EXPECT_EQ(decodeAll(decoder, bytes + "x"), Keys{'x'});
    // And when the rest comes in a later read.
    KeyDecoder split;
    Keys keys = split.feed(bytes.substr(0, bytes.size() - 1), milliseconds(0));
    const Keys rest = split.feed(bytes.substr(bytes.size() - 1) + "x", milliseconds(10));
    keys.insert(keys.end(), rest.begin(), rest.end());
    EXPECT_EQ(keys, Keys{'x'});
  }
}

TEST(KeyDecoderTest, BrokenSequencesGiveBackTheByteThatBrokeThem) {
  // The unfinished part is dropped and the byte that broke it is read afresh: ESC [ 1 vanishes and
  // the CR gives Enter. An ESC in a string may begin its terminator, ESC \, so the O after it
  // decides that a new sequence began. CAN only cancels and gives no key itself.
  const std::vector<std::tuple<const char*, std::string, Keys>> rows = {
      {"Enter inside a control sequence", "\x1b[1\r", {kKeyEnter}},
      {"Esc inside a control sequence", "\x1b[1\x1b[B", {kKeyDown}},
      {"Esc inside a string starts a sequence", "\x1b]0;t\x1bOQ", {kKeyF2}},
      {"CAN cancels a string", "\x1b]0;t\x18y", {'y'}},
  };
  for (const auto& [name, bytes, keys] : rows) {
    SCOPED_TRACE(name);
    KeyDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, bytes), keys);
  }
}

TEST(KeyDecoderTest, UnterminatedStringEndsAfterTheDelay) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.feed("\x1b]0;never ended", milliseconds(0)), Keys{});
  // At 50 ms, when a lone Esc would be settled, the string gives nothing, neither keys nor its
  // text. By 2000 ms it is given up, and q is a key again instead of more of the string.
  EXPECT_EQ(decoder.feed("", milliseconds(50)), Keys{});
  EXPECT_EQ(decoder.feed("q", milliseconds(2000)), Keys{'q'});
}

TEST(KeyDecoderTest, TerminfoSequences) {
  KeyDecoder decoder;
  // An entry's own string for a key, beyond the built-in ones.
  decoder.addSequence("\x1b[25~", kKeyF9);
  // An entry whose string is the start of a built-in one waits for the delay.
  decoder.addSequence("\x1b[1", kKeyHome);
  // Single bytes are decoded as such, whatever the entry says.
  decoder.addSequence("\x7f", kKeyDelete);
  decoder.addSequence("", kKeyF1);

  EXPECT_EQ(decodeAll(decoder, "\x1b[25~"), Keys{kKeyF9});
  // ESC [ 1 is now a whole key and also the start of ESC [ 1 5 ~, so Home has to wait until 5000 +
  // 50 ms.
  EXPECT_EQ(decoder.feed("\x1b[1", milliseconds(5000)), Keys{});
  EXPECT_EQ(decoder.feed("", milliseconds(5050)), Keys{kKeyHome});
  // The longer built-in sequence still wins over the added Home, and DEL stays 8 although it was
  // added as kKeyDelete.
  EXPECT_EQ(decodeAll(decoder, "\x1b[15~\x7f"), (Keys{kKeyF5, 8}));
}

TEST(KeyDecoderTest, EscDelayFromTheEnvironment) {
  // Only plain digits count; a sign or a unit after them gives the default of 50. Too large a
  // number is cut to the maximum, even one that does not fit an int.
  const std::vector<std::pair<const char*, int>> rows = {
      {nullptr, 50}, {"", 50},       {"25", 25},    {"0", 0},
      {"abc", 50},   {"-5", 50},     {"10ms", 50},  {"5000", kMaxEscDelayMs},
      {"99999999999999999999", kMaxEscDelayMs},
  };
  for (const auto& [value, delay] : rows) {
    EXPECT_EQ(escDelayFromEnvironment(value), delay) << (value ? value : "(unset)");
  }
}

}  // namespace
}  // namespace kinetor::terminal
