// Compiles the lines of a script's sequence section into SequenceWords,
// appending to the CompilerState's sequence. The token rules are in
// sequence_grammar.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/compiler.h"

namespace kinetor::compiler {

// The number at the start of a text, as C's atoi reads it on a 16-bit
// machine: leading blanks and tab/LF/VT/FF/CR passed over, one optional sign,
// decimal digits up to the first non-digit; no digit gives 0. The value wraps
// modulo 65536.
std::uint16_t readNumber(std::string_view text);

struct NumberRead {
  std::uint16_t value = 0;
  bool hasDigits = false;
  bool negative = false;  // a "-" stood before the digits
  std::size_t end = 0;    // where reading stopped: what follows is not read
};
NumberRead readNumberDetailed(std::string_view text);

// Compiles the text in state.sequenceLine (up to its zero byte, line feed
// included). 0 when every token was accepted and its words appended; 1 at
// the first rejected token, with state.diagnostic's column, length and detail
// saying which and why (the caller fills in the line).
int compileSequenceLine(CompilerState& state);

}  // namespace kinetor::compiler
