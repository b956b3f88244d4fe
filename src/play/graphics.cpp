/*
 * Decides how pictures are sent to the terminal: pixel method and colour depth. announcedTraits()
 * starts from the database's traits, adds what the environment and the terminal's reply announce,
 * and lastly takes images away inside a multiplexer. chooseGraphics() then combines those traits
 * with the user's request, which parseGraphicsRequest() reads from text.
 */
#include "play/graphics.h"

#include <array>

namespace kinetor::play {
namespace {

// A variable set to an empty string counts as not set.
bool set(const char* value) { return value != nullptr && *value != '\0'; }

// The null test must come first, since comparing a null pointer as text is undefined.
bool equals(const char* value, std::string_view text) { return value != nullptr && text == value; }

// Terminals whose TERM_PROGRAM names them, with what they draw, for those that
// keep an xterm TERM where chafa's database cannot tell them from xterm.
struct ProgramTraits {
  std::string_view name;
  bool sixel;
  bool kitty;
};
constexpr std::array<ProgramTraits, 3> kPrograms{{
    {"WezTerm", true, true},
    {"mintty", true, false},
    {"ghostty", false, true},
}};

// The primary device attributes name sixel graphics as parameter 4 (the
// VT340's own reply lists it; xterm -ti vt340 answers the same).
bool listsSixel(std::string_view attributes) {
  // Whole parameters are compared, so "62;4;22" matches at its second one while "64" or "14" does
  // not.
  while (!attributes.empty()) {
    const std::size_t end = attributes.find(';');
    if (attributes.substr(0, end) == "4") return true;
    if (end == std::string_view::npos) break;
    attributes.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

// Names match exactly, in lower case; any other text gives nothing, leaving the caller to report
// it.
std::optional<GraphicsRequest> parseGraphicsRequest(std::string_view text) {
  if (text == "auto") return GraphicsRequest::Auto;
  if (text == "symbols") return GraphicsRequest::Symbols;
  if (text == "sixel") return GraphicsRequest::Sixel;
  if (text == "kitty") return GraphicsRequest::Kitty;
  return std::nullopt;
}

TerminalTraits announcedTraits(const TerminalTraits& database, const EnvironmentHints& environment,
                               std::string_view deviceAttributes) {
  TerminalTraits traits = database;
  if (equals(environment.colorterm, "truecolor") || equals(environment.colorterm, "24bit")) {
    traits.trueColour = true;
  }
  if (environment.terminfoColours >= 256) traits.colours256 = true;
  if (set(environment.kittyWindowId)) {
    traits.kitty = true;
    traits.trueColour = true;
  }
  for (const ProgramTraits& program : kPrograms) {
    if (!equals(environment.termProgram, program.name)) continue;
    // A known program can add an ability but not take away one already found.
    traits.sixel = traits.sixel || program.sixel;
    traits.kitty = traits.kitty || program.kitty;
  }
  if (deviceAttributes.starts_with('?')) deviceAttributes.remove_prefix(1);
  if (listsSixel(deviceAttributes)) traits.sixel = true;
  // This comes last because the variables of the outer terminal are often still set inside tmux or
  // screen and would turn images back on. Colour depth is left alone.
  if (set(environment.tmux) || set(environment.sty)) {
    traits.sixel = false;
    traits.kitty = false;
  }
  return traits;
}

Graphics chooseGraphics(GraphicsRequest request, const TerminalTraits& traits) {
  Graphics graphics;
  graphics.colours = traits.trueColour   ? ColourDepth::TrueColour
                     : traits.colours256 ? ColourDepth::Colours256
                                         : ColourDepth::Colours16;
  switch (request) {
    // Only Auto looks at the image traits, preferring kitty to sixel. A method asked for by name
    // is used even where the traits deny it, but colours still follow the traits.
    case GraphicsRequest::Auto:
      graphics.pixels = traits.kitty   ? PixelMode::Kitty
                        : traits.sixel ? PixelMode::Sixel
                                       : PixelMode::Symbols;
      break;
    case GraphicsRequest::Symbols: graphics.pixels = PixelMode::Symbols; break;
    case GraphicsRequest::Sixel: graphics.pixels = PixelMode::Sixel; break;
    case GraphicsRequest::Kitty: graphics.pixels = PixelMode::Kitty; break;
  }
  return graphics;
}

std::string_view pixelModeName(PixelMode mode) {
  switch (mode) {
    case PixelMode::Symbols: return "symbols";
    case PixelMode::Sixel: return "sixel";
    case PixelMode::Kitty: return "kitty";
  }
  // An empty name stands for a value outside the cases.
  return "";
}

std::string_view colourDepthName(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour: return "true colour";
    case ColourDepth::Colours256: return "256 colours";
    case ColourDepth::Colours16: return "16 colours";
  }
  return "";
}

}  // namespace kinetor::play
