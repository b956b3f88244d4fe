#include "core/author_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace kinetor {
namespace {

// The author name from the locale's encoding to code page 437, by hand.
TEST(AuthorName, ConvertedToCodePage437AndCutBetweenCharacters) {
  struct Case {
    const char* name;
    LocaleEncoding encoding;
    std::string given;
    std::string field;
  };
  const Case cases[] = {
      {"letters code page 437 has", LocaleEncoding::Utf8, "Zo\xC3\xAB M\xC3\xBCller", "Zo\x89 M\x81ller"},
      {"twenty characters at most", LocaleEncoding::Utf8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
      {"the twentieth two bytes long", LocaleEncoding::Utf8, std::string(19, 'a') + "\xC3\xA9z",
       std::string(19, 'a') + "\x82"},
      {"never half a character", LocaleEncoding::Utf8, std::string(20, 'a') + "\xC3\xA9", std::string(20, 'a')},
      {"none in code page 437", LocaleEncoding::Utf8, "\xE2\x82\xAC" "uro \xF0\x9F\x98\x80", "?uro ?"},
      {"a box line it has", LocaleEncoding::Utf8, "\xE2\x94\x80", "\xC4"},
      {"bytes that are no UTF-8", LocaleEncoding::Utf8, "a\xFF" "b\xC0\xAF" "c\xC3", "a?b??c?"},
      {"a surrogate, byte by byte", LocaleEncoding::Utf8, "\xED\xA0\x80", "???"},
      {"controls are no name", LocaleEncoding::Utf8, "a\tb\x7F" "c\xC2\x85", "a?b?c?"},
      {"ISO 8859-1", LocaleEncoding::Latin1, "Zo\xEB \xC6" "ble \xA3", "Zo\x89 \x92" "ble \x9C"},
      {"ISO 8859-1 read as such", LocaleEncoding::Latin1, "\xC3\xA9", "??"},  // Ã and © are not in it
      {"ISO 8859-15's own", LocaleEncoding::Latin9, "\xA4 \xBD \xE9", "? ? \x82"},
      {"empty", LocaleEncoding::Utf8, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cutAuthorName(c.given, c.encoding), c.field) << c.name;
}

int encodingAsked = 0;
LocaleEncoding latin1Locale() {
  ++encodingAsked;
  return LocaleEncoding::Latin1;
}

// Only a byte past ASCII makes the locale's encoding matter; an ASCII name,
// controls and all, comes out the same without it.
TEST(AuthorName, LocaleAskedOnlyForBytesPastAscii) {
  struct Case {
    const char* given;
    std::string field;
    int asked;
  };
  const Case cases[] = {
      {"Ann Lee", "Ann Lee", 0},
      {"a\tb\x7F", "a?b?", 0},
      {"", "", 0},
      {"Zo\xEB", "Zo\x89", 1},  // read as ISO 8859-1, where as UTF-8 it would be "Zo?"
  };
  for (const Case& c : cases) {
    encodingAsked = 0;
    EXPECT_EQ(cutAuthorName(c.given, &latin1Locale), c.field) << c.given;
    EXPECT_EQ(encodingAsked, c.asked) << c.given;
  }
}

}  // namespace
}  // namespace kinetor
