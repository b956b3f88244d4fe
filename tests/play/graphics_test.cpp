/*
 * Checks how the pixel mode and the colour depth are chosen for a terminal. What the terminal
 * database says, hints from the environment and the terminal's own reply are merged into one set
 * of traits, and the request is then weighed against these. A table of cases runs through both
 * steps, and a last test covers the names a request can be given by.
 */
#include "play/graphics.h"

#include <gtest/gtest.h>

namespace kinetor::play {
namespace {

struct Case {
  const char* name;
  TerminalTraits database;
  EnvironmentHints environment;
  // The parameters of the terminal's device attributes reply, empty when it gave none. A 4
  // standing alone as a parameter means sixel.
  const char* attributes;
  GraphicsRequest request;
  Graphics expected;
};

// The four flags are sixel, kitty, true colour and 256 colours, in this order. With neither colour
// flag set, 16 colours are left.
constexpr TerminalTraits kXterm{false, false, false, true};          // TERM=xterm-256color without COLORTERM
constexpr TerminalTraits kXtermDirect{false, false, true, true};
constexpr TerminalTraits kFoot{true, false, true, true};
constexpr TerminalTraits kKitty{false, true, true, true};
constexpr TerminalTraits kLinux{false, false, false, false};

TEST(Graphics, AutoPicksWhatTheTerminalAnnouncesAndFallsBackToSymbols) {
  using P = PixelMode;
  using C = ColourDepth;
  // The cases show which source wins. A kitty hint brings true colour with it, while mintty's adds
  // sixel and leaves the depth at 256. Inside tmux or screen images are ruled out, even if the
  // database or the reply offers them, but the colours stay. A mode asked for by name is taken as
  // it is, yet its depth still comes from the traits: sixel on the Linux console keeps 16 colours.
  const Case cases[] = {
      {"xterm: symbols in 256 colours", kXterm, {}, "", GraphicsRequest::Auto, {P::Symbols, C::Colours256}},
      {"COLORTERM=truecolor", kXterm, {.colorterm = "truecolor"}, "", GraphicsRequest::Auto,
       {P::Symbols, C::TrueColour}},
      {"COLORTERM=24bit", kXterm, {.colorterm = "24bit"}, "", GraphicsRequest::Auto, {P::Symbols, C::TrueColour}},
      {"COLORTERM of another kind", kLinux, {.colorterm = "yes"}, "", GraphicsRequest::Auto,
       {P::Symbols, C::Colours16}},
      {"the Linux console: 16 colours", kLinux, {}, "", GraphicsRequest::Auto, {P::Symbols, C::Colours16}},
      {"terminfo's 256 colours", kLinux, {.terminfoColours = 256}, "", GraphicsRequest::Auto,
       {P::Symbols, C::Colours256}},
      {"the database knows sixel", kFoot, {}, "", GraphicsRequest::Auto, {P::Sixel, C::TrueColour}},
      {"xterm -ti vt340 replies sixel (4)", kXterm, {}, "?63;1;2;4;6;9;15;22", GraphicsRequest::Auto,
       {P::Sixel, C::Colours256}},
      {"a 4 inside another number is not sixel", kXterm, {}, "?62;14;44", GraphicsRequest::Auto,
       {P::Symbols, C::Colours256}},
      {"sixel as the last parameter", kXterm, {}, "?62;4", GraphicsRequest::Auto, {P::Sixel, C::Colours256}},
      {"kitty by its TERM", kKitty, {}, "", GraphicsRequest::Auto, {P::Kitty, C::TrueColour}},
      {"kitty by KITTY_WINDOW_ID", kXterm, {.kittyWindowId = "1"}, "", GraphicsRequest::Auto,
       {P::Kitty, C::TrueColour}},
      {"an empty KITTY_WINDOW_ID is none", kXterm, {.kittyWindowId = ""}, "", GraphicsRequest::Auto,
       {P::Symbols, C::Colours256}},
      {"kitty before sixel", {true, true, true, true}, {}, "", GraphicsRequest::Auto, {P::Kitty, C::TrueColour}},
      {"WezTerm keeps xterm's TERM", kXtermDirect, {.termProgram = "WezTerm"}, "", GraphicsRequest::Auto,
       {P::Kitty, C::TrueColour}},
      {"mintty draws sixel", kXterm, {.termProgram = "mintty"}, "", GraphicsRequest::Auto,
       {P::Sixel, C::Colours256}},
      {"inside tmux: no images", kFoot, {.tmux = "/tmp/tmux-0/default,1,0"}, "?62;4", GraphicsRequest::Auto,
       {P::Symbols, C::TrueColour}},
      {"inside screen: no images", kKitty, {.sty = "1.pts-0"}, "", GraphicsRequest::Auto,
       {P::Symbols, C::TrueColour}},
      {"asked for by name, announced or not", kLinux, {}, "", GraphicsRequest::Sixel, {P::Sixel, C::Colours16}},
      {"kitty by name", kXterm, {}, "", GraphicsRequest::Kitty, {P::Kitty, C::Colours256}},
      {"symbols by name on a sixel terminal", kFoot, {}, "", GraphicsRequest::Symbols,
       {P::Symbols, C::TrueColour}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graphics chosen = chooseGraphics(c.request, announcedTraits(c.database, c.environment, c.attributes));
    // Comparing names instead of enum values makes a failure print words.
    EXPECT_EQ(pixelModeName(chosen.pixels), pixelModeName(c.expected.pixels));
    EXPECT_EQ(colourDepthName(chosen.colours), colourDepthName(c.expected.colours));
  }
}

TEST(Graphics, RequestsByName) {
  EXPECT_EQ(parseGraphicsRequest("auto"), GraphicsRequest::Auto);
  EXPECT_EQ(parseGraphicsRequest("symbols"), GraphicsRequest::Symbols);
  EXPECT_EQ(parseGraphicsRequest("sixel"), GraphicsRequest::Sixel);
  EXPECT_EQ(parseGraphicsRequest("kitty"), GraphicsRequest::Kitty);
  // Names match by exact case, and an empty one is refused instead of being read as auto.
  EXPECT_EQ(parseGraphicsRequest("Sixel"), std::nullopt);
  EXPECT_EQ(parseGraphicsRequest(""), std::nullopt);
}

}  // namespace
}  // namespace kinetor::play
