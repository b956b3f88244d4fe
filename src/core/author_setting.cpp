#include "core/author_setting.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/cp437.h"

namespace kinetor {

namespace {

// The code point of the UTF-8 sequence at text[at] and its length; nothing
// for a byte that starts no well-formed sequence (it counts as one).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + needed > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < needed; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  if ((needed == 3 && code < 0x800) || (needed == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  length = needed;
  return code;
}

std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t& length, LocaleEncoding encoding) {
  const auto byte = static_cast<unsigned char>(text[at]);
  switch (encoding) {
    case LocaleEncoding::Utf8:
      return decodeUtf8(text, at, length);
    case LocaleEncoding::Latin9:
      // Its eight own characters (the euro sign, Š, Œ, ...) are none of code
      // page 437's.
      length = 1;
      if (isLatin9Replacement(byte)) return std::nullopt;
      return byte;
    case LocaleEncoding::Latin1:
      break;
  }
  length = 1;
  return byte;
}

}  // namespace

std::string cutAuthorName(std::string_view name, LocaleEncoding encoding) {
  std::string field;
  for (std::size_t at = 0; at < name.size() && field.size() < kAuthorLength;) {
    std::size_t length = 1;
    const std::optional<char32_t> character = decode(name, at, length, encoding);
    // Control characters have pictures in code page 437 but are no name.
    const bool control = character && (*character < 0x20 || (*character >= 0x7F && *character < 0xA0));
    const std::optional<std::uint8_t> code =
        character && !control ? cp437FromUnicode(*character) : std::nullopt;
    field += code ? static_cast<char>(*code) : '?';
    at += length;
  }
  return field;
}

std::string authorFromEnvironment(LocaleEncoding encoding) {
  const char* value = std::getenv(std::string(kAuthorVariable).c_str());
  return value ? cutAuthorName(value, encoding) : std::string();
}

std::string cutAuthorName(std::string_view name, LocaleEncoding (*encoding)()) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return cutAuthorName(name, ascii ? LocaleEncoding::Utf8 : encoding());
}

std::string authorFromEnvironment(LocaleEncoding (*encoding)()) {
  const char* value = std::getenv(std::string(kAuthorVariable).c_str());
  return value ? cutAuthorName(value, encoding) : std::string();
}

}  // namespace kinetor
