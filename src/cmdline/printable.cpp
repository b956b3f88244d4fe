#include "cmdline/printable.h"

#include "core/cp437.h"

namespace kinetor::cmdline {
namespace {

// The length of the UTF-8 sequence starting `text` and its code point, or 0
// for a byte that starts no valid sequence (overlong forms and surrogates
// included).
std::size_t decodeUtf8(std::string_view text, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string dosTextOfName(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    char32_t point = 0;
    const std::size_t length = decodeUtf8(text, point);
    const std::optional<std::uint8_t> code = length > 0 && point >= 0x20 ? cp437FromUnicode(point) : std::nullopt;
    out += code ? static_cast<char>(*code) : '?';
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

std::string printableName(std::string_view text, bool keepTab) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t point = 0;
    const std::size_t length = decodeUtf8(text, point);
    const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
    if (length == 0 || (control && !(keepTab && point == '\t'))) {
      out += '?';
      text.remove_prefix(length == 0 ? 1 : length);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace kinetor::cmdline
