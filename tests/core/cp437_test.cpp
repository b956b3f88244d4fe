/*
 * Checks the code page 437 table and the forms derived from it: Unicode, UTF-8, ISO 8859-1, ISO
 * 8859-15 and ASCII. The upper half and the 8-bit forms are compared with iconv where it has the
 * converter. The other tests check against characters written out here, or check one form against
 * another over a range of codes.
 */
#include "core/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kinetor {
namespace {

// The C library's own IBM437 converter is an independent copy of the upper
// half of the table.
TEST(Cp437Test, UpperHalfMatchesTheSystemConverter) {
  // iconv_open reports failure as -1 cast to its handle type, not as null. A system without this
  // charset skips the test instead of failing it.
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter";
  for (int code = 0x80; code <= 0xFF; ++code) {
    char in = static_cast<char>(code);
    std::array<char, 8> out{};
    char* inPtr = &in;
    char* outPtr = out.data();
    std::size_t inLeft = 1;
    std::size_t outLeft = out.size();
    // iconv moves the pointers and lowers the remaining counts, so all four are set anew for each
    // code, and out.size() - outLeft is the number of bytes written.
    ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << code;
    EXPECT_EQ(std::string(out.data(), out.size() - outLeft), std::string(cp437ToUtf8(static_cast<std::uint8_t>(code))))
        << "code 0x" << std::hex << code;
  }
  iconv_close(converter);
}

// The codes below 32 map to the symbols the PC shows, with a blank for 0. A u32string holds one
// element per character, so the index is the code itself; the size is asserted first because the
// loop indexes up to 31.
TEST(Cp437Test, ControlRangeShowsThePcPictures) {
  const std::u32string pictures = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  ASSERT_EQ(pictures.size(), 32u);
  for (int code = 0; code < 32; ++code) {
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), pictures[static_cast<std::size_t>(code)]) << code;
  }
  EXPECT_EQ(cp437ToUnicode(0x7F), U'⌂');
  EXPECT_EQ(cp437ToUtf8(0x00), " ");
  EXPECT_EQ(cp437ToUtf8(0x01), "☺");
  EXPECT_EQ(cp437ToUtf8(0xDB), "█");
}

TEST(Cp437Test, AsciiIsItselfInEveryForm) {
  for (int code = 0x20; code < 0x7F; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(cp437ToUnicode(byte), static_cast<char32_t>(code));
    EXPECT_EQ(cp437ToUtf8(byte), std::string(1, static_cast<char>(code)));
    EXPECT_EQ(cp437ToLatin1(byte), code);
    EXPECT_EQ(cp437ToAscii(byte), static_cast<char>(code));
  }
}

// Covers 0x80 to 0x9F as well as the range below 0x20 and 0x7F, since ISO 8859-1 and Unicode have
// a second set of controls there.
TEST(Cp437Test, NoFormProducesAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t point = cp437ToUnicode(byte);
    EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0)) << code;
    const std::uint8_t latin1 = cp437ToLatin1(byte);
    EXPECT_TRUE((latin1 >= 0x20 && latin1 < 0x7F) || latin1 >= 0xA0) << code;
    const char ascii = cp437ToAscii(byte);
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << code;
  }
}

// The straight lines lie inside the range 0x2500 to 0x257F too, so they must be tested before the
// branch that expects '+'. The square ■ is U+25A0, just past the block range, and is named apart.
// Codes that match no branch are not checked here.
TEST(Cp437Test, AsciiStandInsFollowTheDrawingCharacters) {
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t point = cp437ToUnicode(byte);
    const char ascii = cp437ToAscii(byte);
    if (point == U'─' || point == U'═') {
      EXPECT_EQ(ascii, '-') << code;
    } else if (point == U'│' || point == U'║') {
      EXPECT_EQ(ascii, '|') << code;
    } else if (point >= 0x2500 && point < 0x2580) {
      EXPECT_EQ(ascii, '+') << "corner or joint " << code;
    } else if ((point >= 0x2580 && point < 0x25A0) || point == U'■') {
      EXPECT_EQ(ascii, '#') << "block or shade " << code;
    }
  }
}

TEST(Cp437Test, FallbackSpotChecks) {
  struct Case {
    std::uint8_t code;
    std::uint8_t latin1;
    char ascii;
  };
  const std::vector<Case> cases = {
      {0x82, 0xE9, 'e'},  // é
      {0x80, 0xC7, 'C'},  // Ç
      {0x14, 0xB6, 'P'},  // ¶
      {0x15, 0xA7, 'S'},  // §
      {0xE1, 0xDF, 'B'},  // ß
      {0xF8, 0xB0, 'o'},  // °
      {0xFF, 0xA0, ' '},  // no-break space
      {0xC9, '+', '+'},   // ╔
      {0xCD, '-', '-'},   // ═
      {0xB3, '|', '|'},   // │
      {0xB1, '#', '#'},   // ▒
      {0x18, '^', '^'},   // ↑
      {0x10, '>', '>'},   // ►
      {0x7F, '?', '?'},   // ⌂
      {0x00, ' ', ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437ToLatin1(c.code), c.latin1) << int{c.code};
    EXPECT_EQ(cp437ToAscii(c.code), c.ascii) << int{c.code};
  }
}

// Read back through the C library's converters, each 8-bit form shows the
// glyph itself or its ASCII stand-in: ¼ and ½ are not Œ and œ under ISO 8859-15.
TEST(Cp437Test, EightBitFormsShowTheGlyphOrTheStandIn) {
  const std::vector<std::pair<const char*, std::uint8_t (*)(std::uint8_t)>> forms = {
      {"ISO-8859-1", cp437ToLatin1},
      {"ISO-8859-15", cp437ToLatin9},
  };
  for (const auto& [charset, form] : forms) {
    SCOPED_TRACE(charset);
    // The charset with a fixed byte order writes no byte order mark, so the four bytes land
    // straight in shown. Comparing them as a char32_t relies on a little-endian machine.
    iconv_t converter = iconv_open("UTF-32LE", charset);
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no " << charset << " converter";
    for (int code = 0; code < 256; ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      char in = static_cast<char>(form(byte));
      char32_t shown = 0;
      char* inPtr = &in;
      char* outPtr = reinterpret_cast<char*>(&shown);
      std::size_t inLeft = 1;
      std::size_t outLeft = sizeof shown;
      ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << code;
      // The ASCII value can be compared as a code point because ASCII codes are the same in
      // Unicode.
      EXPECT_TRUE(shown == cp437ToUnicode(byte) || shown == static_cast<char32_t>(cp437ToAscii(byte)))
          << "code 0x" << std::hex << code << " shows U+" << static_cast<unsigned>(shown);
    }
    iconv_close(converter);
  }
}

TEST(Cp437Test, FromUnicodeInvertsTheTable) {
  for (int code = 1; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(cp437FromUnicode(cp437ToUnicode(byte)), byte) << code;
  }
  EXPECT_EQ(cp437FromUnicode(U' '), 0x20);
  EXPECT_EQ(cp437FromUnicode(U'€'), std::nullopt);
}

}  // namespace
}  // namespace kinetor
