// Which graphics the player draws with: sixel or kitty images where the
// terminal has them, else Unicode block symbols, in as many colours as it
// shows. Pure: the caller gathers what the terminal announces.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kinetor::play {

enum class PixelMode : std::uint8_t { Symbols, Sixel, Kitty };
enum class ColourDepth : std::uint8_t { TrueColour, Colours256, Colours16 };

// --graphics: auto, or one pixel mode by name.
enum class GraphicsRequest : std::uint8_t { Auto, Symbols, Sixel, Kitty };
std::optional<GraphicsRequest> parseGraphicsRequest(std::string_view text);

struct Graphics {
  PixelMode pixels = PixelMode::Symbols;
  ColourDepth colours = ColourDepth::TrueColour;
  bool operator==(const Graphics&) const = default;
};

// What the terminal is known to do, from every source together.
struct TerminalTraits {
  bool sixel = false;
  bool kitty = false;
  bool trueColour = false;
  bool colours256 = false;
  bool operator==(const TerminalTraits&) const = default;
};

// What the environment says beyond chafa's terminal database.
struct EnvironmentHints {
  const char* colorterm = nullptr;      // COLORTERM
  const char* kittyWindowId = nullptr;  // KITTY_WINDOW_ID: set by kitty in its shells
  const char* termProgram = nullptr;    // TERM_PROGRAM
  const char* tmux = nullptr;           // TMUX: inside tmux
  const char* sty = nullptr;            // STY: inside GNU screen
  int terminfoColours = 0;              // the terminfo entry's `colors`
};

// Joins the database's answer with the environment and the device attributes
// the terminal replied (the parameters of ESC [ ? ... c, empty when none). A
// multiplexer shows images of neither protocol, whatever the outer terminal
// has.
TerminalTraits announcedTraits(const TerminalTraits& database, const EnvironmentHints& environment,
                               std::string_view deviceAttributes);

// Kitty before sixel before symbols; an explicit request is honoured even
// when nothing announces it.
Graphics chooseGraphics(GraphicsRequest request, const TerminalTraits& traits);

std::string_view pixelModeName(PixelMode mode);
std::string_view colourDepthName(ColourDepth depth);

}  // namespace kinetor::play
