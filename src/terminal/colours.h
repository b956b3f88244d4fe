// The PC's 16 text colours on a terminal: the exact VGA palette where the
// terminal takes 24-bit colour, else the ANSI colours, whose order differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kinetor::terminal {

enum class ColourMode : std::uint8_t {
  Ansi8,       // 30-37 / 40-47; bright foregrounds by bold
  Ansi16,      // bright foregrounds as 90-97
  TrueColour,  // 38;2;r;g;b / 48;2;r;g;b
};

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// The standard VGA text palette, colour 0-15.
Rgb pcPalette(int colour);
// The ANSI colour number 0-7 of PC colour 0-7: the PC counts blue, green, red
// from bit 0, ANSI red, green, blue, so bits 0 and 2 swap.
int ansiColour(int pcColour);

// The escape sequence that takes the terminal's colours from `from` (unknown
// when empty) to attribute `to`; empty when nothing changes. The blink bit is
// ignored. A sequence that resets always sets both colours explicitly, so
// the terminal's default colours never show.
std::string colourTransition(std::optional<std::uint8_t> from, std::uint8_t to, ColourMode mode);

}  // namespace kinetor::terminal
