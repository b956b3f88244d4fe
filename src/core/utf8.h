// The one UTF-8 codec. Every reader of UTF-8 here (host names, the author's
// name, typed keys) takes a character by the same rule: only well-formed
// sequences of Unicode scalar values count, so an overlong form, a
// surrogate (U+D800 to U+DFFF) or anything above U+10FFFF is no character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kinetor::utf8 {

inline constexpr char32_t kLargestCodePoint = 0x10FFFF;

constexpr bool isSurrogate(char32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

// The length of the sequence a byte starts: 1 for ASCII, 2 to 4 for the
// lead bytes C2 to F4, 0 for any other (a continuation byte, C0, C1, F5-FF).
constexpr std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Character {
  char32_t point = 0;
  std::size_t length = 0;  // bytes taken; 0 when the text starts no character
};

// The character at the start of `text`. A length of 0 says the first byte
// starts no character: the caller passes over that one byte.
constexpr Character decode(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = sequenceLength(lead);
  if (length == 0 || text.size() < length) return {};
  if (length == 1) return {lead, 1};
  char32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (!isContinuation(next)) return {};
    point = point << 6 | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > kLargestCodePoint || isSurrogate(point)) return {};
  return {point, length};
}

struct Encoded {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
  constexpr std::string_view view() const { return {bytes.data(), length}; }
};

// `point` is a scalar value: no surrogate, at most U+10FFFF.
constexpr Encoded encode(char32_t point) {
  Encoded out;
  auto put = [&out](char32_t byte) { out.bytes[out.length++] = static_cast<char>(byte); };
  if (point < 0x80) {
    put(point);
  } else if (point < 0x800) {
    put(0xC0 | point >> 6);
    put(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    put(0xE0 | point >> 12);
    put(0x80 | (point >> 6 & 0x3F));
    put(0x80 | (point & 0x3F));
  } else {
    put(0xF0 | point >> 18);
    put(0x80 | (point >> 12 & 0x3F));
    put(0x80 | (point >> 6 & 0x3F));
    put(0x80 | (point & 0x3F));
  }
  return out;
}

inline void append(std::string& out, char32_t point) { out += encode(point).view(); }

// UTF-8 read a byte at a time, as it comes from a terminal.
class Reader {
 public:
  // The character this byte completes. Nothing while one is unfinished, and
  // for a byte that completes none: a byte that cannot go on the unfinished
  // one drops it and is taken as a start of its own.
  struct Result {
    bool complete = false;
    char32_t point = 0;
  };
  Result take(unsigned char byte);
  void reset() { held_ = 0; }

 private:
  std::array<char, 4> bytes_{};
  std::size_t held_ = 0;
  std::size_t needed_ = 0;
};

}  // namespace kinetor::utf8
