#include "kx/kx_format.h"

#include <algorithm>
#include <cstddef>

namespace kinetor::kx {

void encodeText(std::span<char> text) {
  if (text.empty()) return;
  const std::size_t cut = std::min<std::size_t>(kTextFieldSize, text.size() - 1);
  text[cut] = '\0';
  // The text's length is measured anew before each byte: it goes on past the
  // position while the bytes so far complemented to non-zero and the byte
  // there is not zero. A 0xFF complements to zero and ends it.
  for (std::size_t at = 0; at < cut && text[at] != '\0'; ++at) {
    text[at] = static_cast<char>(encodeTextByte(text[at]));
    if (text[at] == '\0') break;
  }
}

std::string decodeTextField(std::span<const std::uint8_t> field) {
  std::string text;
  for (std::uint8_t byte : field) {
    if (byte == 0) break;
    // Complementing again gives the character back.
    text.push_back(static_cast<char>(encodeTextByte(static_cast<char>(byte))));
  }
  return text;
}

}  // namespace kinetor::kx
