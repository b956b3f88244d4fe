#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kinetor::utf8 {
namespace {

// The well-formed byte sequences of the Unicode standard (its table of
// them), worked by hand at their edges.
TEST(Utf8, DecodesWellFormedSequencesOnly) {
  struct Case {
    std::string_view bytes;
    char32_t point;
    std::size_t length;  // 0: the first byte starts no character
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {std::string_view("\0", 1), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xC3\xA9 and more", 0xE9, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC0\x80", 0, 0},          // overlong NUL
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong three-byte form
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong four-byte form
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xED\xBF\xBF", 0, 0},      // the last surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xC3", 0, 0},              // cut short
      {"\xE2\x82", 0, 0},
      {"\xE2\x41\xAC", 0, 0},      // broken by ASCII
  };
  for (const Case& c : cases) {
    const Character got = decode(c.bytes);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(std::string(c.bytes));
    if (c.length > 0) {
      EXPECT_EQ(got.point, c.point) << testing::PrintToString(std::string(c.bytes));
    }
  }
}

TEST(Utf8, EncodesEachLength) {
  EXPECT_EQ(encode(U'A').view(), "A");
  EXPECT_EQ(encode(0xE9).view(), "\xC3\xA9");
  EXPECT_EQ(encode(0x263A).view(), "\xE2\x98\xBA");
  EXPECT_EQ(encode(0x1FB00).view(), "\xF0\x9F\xAC\x80");
  EXPECT_EQ(encode(0x10FFFF).view(), "\xF4\x8F\xBF\xBF");
}

// Bytes as a terminal sends them, one at a time: an unfinished character
// is dropped by the byte that breaks it, which then counts on its own.
TEST(Utf8, ReaderTakesABytePerCall) {
  const std::string typed = "\xC3\xA9" "\xE2\x82" "\xC3\xA8" "\x80" "\xE0\x80\x80" "\xF0\x9F\x98\x80" "z";
  Reader reader;
  std::vector<char32_t> got;
  for (char c : typed) {
    const Reader::Result result = reader.take(static_cast<unsigned char>(c));
    if (result.complete) got.push_back(result.point);
  }
  EXPECT_EQ(got, (std::vector<char32_t>{0xE9, 0xE8, 0x1F600, U'z'}));
}

}  // namespace
}  // namespace kinetor::utf8
