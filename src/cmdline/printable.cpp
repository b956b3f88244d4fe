#include "cmdline/printable.h"

#include "core/cp437.h"
#include "core/utf8.h"

namespace kinetor::cmdline {

std::string dosTextOfName(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto [point, length] = utf8::decode(text);
    const std::optional<std::uint8_t> code = length > 0 && point >= 0x20 ? cp437FromUnicode(point) : std::nullopt;
    out += code ? static_cast<char>(*code) : '?';
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

namespace {

// The bidirectional embeddings, overrides and isolates: in a name they
// reorder what the terminal shows after them, so a name could pass for
// another.
bool isBidiControl(char32_t point) { return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069); }

}  // namespace

std::string printableName(std::string_view text, bool keepTab) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto [point, length] = utf8::decode(text);
    const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F) || isBidiControl(point);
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
