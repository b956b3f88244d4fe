#include "kx/kx_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace kinetor::kx {
namespace {

std::string complemented(std::string text) {
  for (char& c : text) c = static_cast<char>(~c);
  return text;
}

struct EncodeCase {
  std::string text;      // the buffer's bytes before encoding; the rest are zero
  std::string expected;  // its first 21 bytes after
  std::string tail;      // bytes 21 to 24 after: never touched
};

TEST(EncodeText, ComplementsUpToTwentyCharactersAndStopsAt0xFF) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const EncodeCase cases[] = {
      {"", std::string(21, '\0'), std::string(4, '\0')},
      {"A", "\xBE" + std::string(20, '\0'), std::string(4, '\0')},
      {"Walking man", complemented("Walking man") + std::string(10, '\0'), std::string(4, '\0')},
      {twenty, complemented(twenty) + '\0', std::string(4, '\0')},
      {twenty + "UVWXY", complemented(twenty) + '\0', "VWXY"},
      // 0xFF complements to zero: the encoding ends, the bytes behind stay plain.
      {"AB\xFF" "CD", "\xBE\xBD" + std::string(1, '\0') + "CD" + std::string(16, '\0'), std::string(4, '\0')},
      {"\xFF" "A", std::string(1, '\0') + "A" + std::string(19, '\0'), std::string(4, '\0')},
      {std::string(19, 'A') + "\xFF" "B", std::string(19, '\xBE') + std::string(2, '\0'), std::string("\0\0\0\0", 4)},
      {std::string(20, 'A') + "\xFF", std::string(20, '\xBE') + '\0', std::string(4, '\0')},
      // A byte that complements to 0xFF is an ordinary character.
      {std::string(1, '\0') + "A", std::string(1, '\0') + "A" + std::string(19, '\0'), std::string(4, '\0')},
  };
  for (const auto& c : cases) {
    std::array<char, 25> buffer{};
    c.text.copy(buffer.data(), std::min(c.text.size(), buffer.size()));
    encodeText(buffer);
    EXPECT_EQ(std::string(buffer.data(), 21), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(std::string(buffer.data() + 21, 4), c.tail) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kinetor::kx
