#include "core/author_setting.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/cp437.h"
#include "core/utf8.h"

namespace kinetor {

namespace {

std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t& length, LocaleEncoding encoding) {
  const auto byte = static_cast<unsigned char>(text[at]);
  switch (encoding) {
    case LocaleEncoding::Utf8: {
      // A byte that starts no character counts as one.
      const utf8::Character character = utf8::decode(text.substr(at));
      length = character.length == 0 ? 1 : character.length;
      if (character.length == 0) return std::nullopt;
      return character.point;
    }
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

std::string cutAuthorName(std::string_view name, LocaleEncoding encoding, std::size_t* characters) {
  std::string field;
  std::size_t count = 0;
  for (std::size_t at = 0; at < name.size(); ++count) {
    std::size_t length = 1;
    const std::optional<char32_t> character = decode(name, at, length, encoding);
    if (field.size() == kAuthorLength) {
      // Only counted: the field is full.
      at += length;
      continue;
    }
    // Control characters have pictures in code page 437 but are no name.
    const bool control = character && (*character < 0x20 || (*character >= 0x7F && *character < 0xA0));
    const std::optional<std::uint8_t> code =
        character && !control ? cp437FromUnicode(*character) : std::nullopt;
    field += code ? static_cast<char>(*code) : '?';
    at += length;
  }
  if (characters) *characters = count;
  return field;
}

std::string cutAuthorName(std::string_view name, LocaleEncoding (*encoding)(), std::size_t* characters) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return cutAuthorName(name, ascii ? LocaleEncoding::Utf8 : encoding(), characters);
}

}  // namespace kinetor
