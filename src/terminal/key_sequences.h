// What terminals send for the keys the program knows: an escape sequence
// parsed into its parts, and the table that names the key for its prefix,
// number and final byte. A terminal's quirk is one row of the table.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/console.h"

namespace kinetor::terminal {

// What follows the ESC: CSI ("ESC ["), SS3 ("ESC O"), or the Linux
// console's function keys ("ESC [ [").
enum class EscapePrefix : std::uint8_t { Csi, Ss3, LinuxConsole };

inline constexpr int kNoNumber = -1;  // a sequence without a first parameter

// A complete key sequence, as ECMA-48 shapes it.
struct EscapeSequence {
  EscapePrefix prefix = EscapePrefix::Csi;
  int number = kNoNumber;  // the first parameter
  int modifier = 0;        // xterm's 1 + Shift 1 + Alt 2 + Ctrl 4; 0 for none
  char final = 0;          // rxvt's modifying finals $ ^ @ read as ~
};

// The parts of `bytes` (from its ESC to its final byte), or nothing when
// they are no key's shape: a private marker (ESC [ ?), sub-parameters (:),
// intermediate bytes, a number past 9999.
std::optional<EscapeSequence> parseEscapeSequence(std::string_view bytes);

// What the table is keyed by: the modifier does not change the key.
struct SequenceKey {
  EscapePrefix prefix;
  int number;
  char final;
  auto operator<=>(const SequenceKey&) const = default;
};

struct KeySequence {
  SequenceKey sequence;
  KeyCode key;
};

std::span<const KeySequence> builtinKeySequences();

}  // namespace kinetor::terminal
