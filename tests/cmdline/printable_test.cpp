// Names as the commands print them: nothing that drives a terminal gets through.
#include "cmdline/printable.h"

#include <gtest/gtest.h>

namespace kinetor::cmdline {
namespace {

TEST(Printable, ControlsAndBrokenSequencesBecomeQuestionMarks) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"walk.kx", "walk.kx"},
      {"caf\xc3\xa9 \xe6\x97\xa5.kx", "caf\xc3\xa9 \xe6\x97\xa5.kx"},  // é and a CJK letter kept
      {"a\x1b[2Jb", "a?[2Jb"},                                          // ESC
      {"a\nb\rc\td", "a?b?c?d"},
      {"\x7f", "?"},                    // DEL
      {"\xc2\x80|\xc2\x9b|\xc2\x9f", "?|?|?"},  // C1: U+0080, CSI, U+009F
      {"\xc2\xa0", "\xc2\xa0"},          // U+00A0, past C1, is kept
      {"\x7e", "~"},
      {"\xff\xfe", "??"},                // not UTF-8: a mark a byte
      {"\xc3", "?"},                     // cut short
      {"\xc0\xaf", "??"},                // overlong '/'
      {"\xed\xa0\x80", "???"},           // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(printableName(c.text), c.shown) << c.text;
  EXPECT_EQ(printableName("a\tb", true), "a\tb");
  EXPECT_EQ(printableName("a\t\nb", true), "a\t?b");
}

TEST(Printable, DosTextIsCodePage437) {
  EXPECT_EQ(dosTextOfName("WALK.KXS"), "WALK.KXS");
  EXPECT_EQ(dosTextOfName("caf\xc3\xa9\xc3\xbc\xc3\x9f"), "caf\x82\x81\xe1");  // é ü ß
  EXPECT_EQ(dosTextOfName("\xe2\x82\xac|\x1b|\xff"), "?|?|?");                // no euro in 437, ESC, no UTF-8
}

}  // namespace
}  // namespace kinetor::cmdline
