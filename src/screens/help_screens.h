// The three short screens over the main one: help (F1), the quit question
// (Esc) and the screen the program leaves behind when it ends.
#pragma once

#include "terminal/console.h"
#include "core/message_catalogue.h"

namespace kinetor::screens {

// Shows the function-key menu, waits for one key (consumed, no other effect)
// and puts the screen back exactly as it was.
void showHelp(terminal::Console& console, Language language);
// Asks the question in the StatusBox; true for the language's affirmative
// letter ("S" in Italian, "Y" in English, either case). On any other key the
// box gets its hint back and the answer is false.
bool confirmQuit(terminal::Console& console, Language language);
// Rows 6 to 25 blank light grey on black, border black, the cursor shown at
// column 1 of row 24; the banner rows stay.
void showExitScreen(terminal::Console& console);

}  // namespace kinetor::screens
