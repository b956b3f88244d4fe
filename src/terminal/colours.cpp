/*
 * Turns a change of PC text attribute into one terminal colour sequence. colourTransition splits
 * the target attribute into two colour numbers, compares them with those of the previous attribute
 * and collects the parameters that differ, or a reset with both colours. The helpers choose the
 * numeric form for the mode. No state is kept here, so the caller must pass the attribute now in
 * force.
 */
#include "terminal/colours.h"

#include <array>

namespace kinetor::terminal {

namespace {

constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

int foregroundOf(std::uint8_t attribute) { return attribute & 0x0F; }
// Bit 7 is masked off, so 0x07 and 0x87 both give background 0 and a change between them sends
// nothing.
int backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

void appendParameter(std::string& out, const std::string& parameter) {
  if (!out.empty()) out += ';';
  out += parameter;
}

std::string rgbParameter(int selector, int colour) {
  const Rgb rgb = pcPalette(colour);
  return std::to_string(selector) + ";2;" + std::to_string(rgb.red) + ';' + std::to_string(rgb.green) +
         ';' + std::to_string(rgb.blue);
}

std::string foregroundParameter(int colour, ColourMode mode) {
  switch (mode) {
    case ColourMode::TrueColour:
      return rgbParameter(38, colour);
    case ColourMode::Ansi16:
      return std::to_string((colour >= 8 ? 90 : 30) + ansiColour(colour & 7));
    case ColourMode::Ansi8:
      break;
  }
  return std::to_string(30 + ansiColour(colour & 7));
}

std::string backgroundParameter(int colour, ColourMode mode) {
  if (mode == ColourMode::TrueColour) return rgbParameter(48, colour);
  return std::to_string(40 + ansiColour(colour));
}

}  // namespace

Rgb pcPalette(int colour) { return kPalette[static_cast<std::size_t>(colour & 0x0F)]; }

// PC red, 4, becomes ANSI 1, and blue, 1, becomes 4.
int ansiColour(int pcColour) { return (pcColour & 2) | ((pcColour & 1) << 2) | ((pcColour & 4) >> 2); }

std::string colourTransition(std::optional<std::uint8_t> from, std::uint8_t to, ColourMode mode) {
  const int foreground = foregroundOf(to);
  const int background = backgroundOf(to);
  const bool bright = foreground >= 8;
  // On an 8-colour terminal bold carries brightness; dropping it takes a reset.
  const bool reset = !from || (mode == ColourMode::Ansi8 && (foregroundOf(*from) >= 8) != bright);

  std::string parameters;
  if (reset) {
    // The 0 must come first because it clears whatever precedes it. In Ansi8, going from 0x07 to
    // 0x1F gives 0;1;37;44.
    parameters = "0";
    if (mode == ColourMode::Ansi8 && bright) appendParameter(parameters, "1");
    appendParameter(parameters, foregroundParameter(foreground, mode));
    appendParameter(parameters, backgroundParameter(background, mode));
  } else {
    if (foregroundOf(*from) != foreground) appendParameter(parameters, foregroundParameter(foreground, mode));
    if (backgroundOf(*from) != background) appendParameter(parameters, backgroundParameter(background, mode));
  }
  // ESC [ m without parameters is itself a reset, so an unchanged attribute must return an empty
  // string.
  if (parameters.empty()) return {};
  return "\x1b[" + parameters + "m";
}

}  // namespace kinetor::terminal
