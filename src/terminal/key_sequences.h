// What terminals send for the keys the program knows, beyond (or instead of)
// their terminfo entries. Data only; the decoder reads it.
#pragma once

#include <span>
#include <string_view>

#include "terminal/console.h"

namespace kinetor::terminal {

struct KeySequence {
  std::string_view bytes;
  KeyCode key;
};

// Every row is a complete sequence; none is a prefix of another.
std::span<const KeySequence> builtinKeySequences();

}  // namespace kinetor::terminal
