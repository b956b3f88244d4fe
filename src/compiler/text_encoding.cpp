#include "compiler/text_encoding.h"

#include <algorithm>
#include <cstddef>

#include "compiler/compiler.h"

namespace kinetor::compiler {

void encodeText(std::span<char> text) {
  if (text.empty()) return;
  const std::size_t cut = std::min<std::size_t>(kx::kTextFieldSize, text.size() - 1);
  text[cut] = '\0';
  // The text's length is measured anew before each byte: it goes on past the
  // position while the bytes so far complemented to non-zero and the byte
  // there is not zero. A 0xFF complements to zero and ends it.
  for (std::size_t at = 0; at < cut && text[at] != '\0'; ++at) {
    text[at] = static_cast<char>(~text[at]);
    if (text[at] == '\0') break;
  }
}

void setAuthorName(CompilerState& state, std::string_view name, std::size_t givenLength) {
  state.authorName.fill(0);
  state.authorLength = givenLength;
  const std::size_t length = std::min<std::size_t>(name.size(), kx::kTextFieldSize);
  for (std::size_t at = 0; at < length; ++at) {
    state.authorName[at] = static_cast<std::uint8_t>(~static_cast<unsigned char>(name[at]));
  }
}

}  // namespace kinetor::compiler
