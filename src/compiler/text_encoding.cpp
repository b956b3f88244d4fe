/*
 * Stores the author name encoded byte by byte, cut to kTextFieldSize with zeros behind a shorter
 * one, while authorLength keeps the caller's givenLength uncut.
 */
#include <algorithm>
#include <cstddef>

#include "compiler/compiler.h"
#include "kx/kx_format.h"

namespace kinetor::compiler {

void setAuthorName(CompilerState& state, std::string_view name, std::size_t givenLength) {
  state.authorName.fill(0);
  state.authorLength = givenLength;
  const std::size_t length = std::min<std::size_t>(name.size(), kx::kTextFieldSize);
  for (std::size_t at = 0; at < length; ++at) {
    state.authorName[at] = kx::encodeTextByte(name[at]);
  }
}

}  // namespace kinetor::compiler
