// The main screen: a blue field with the banner box, the grid box, the
// StatusBox and the bottom box, each with its half-block shadow. Drawn from
// nothing; the grid entries, the path and the box's texts are written by
// their owners into the places left for them.
#pragma once

#include <cstdint>

#include "terminal/console.h"
#include "core/message_catalogue.h"
#include "screens/layout.h"

namespace kinetor::screens {

// The whole screen, border blue, texts in `language`.
void drawMainScreen(terminal::Console& console, Language language);
// Colours the box (corners included) with `attribute` and draws its shadow
// one column right and one row down in dark grey on blue.
void drawShadowBox(terminal::Console& console, int col1, int row1, int col2, int row2, std::uint8_t attribute);
// The frame lines and column separators of the grid box.
void drawGridFrame(terminal::Console& console);
// The program's name in the banner box, then drawInfoLines.
void drawBanner(terminal::Console& console, Language language);
// The current-directory label on row 23 and the StatusBox reset to the hint;
// called again after F4 has switched the language.
void drawInfoLines(terminal::Console& console, Language language);

}  // namespace kinetor::screens
