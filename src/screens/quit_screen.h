// The quit question of Esc, asked in the StatusBox.
#pragma once

#include "core/message_catalogue.h"
#include "terminal/console.h"

namespace kinetor::screens {

// True for the language's affirmative letter ("S" in Italian, "Y" in English,
// either case). On any other key the box gets its hint back and the answer
// is false.
bool confirmQuit(terminal::Console& console, Language language);

}  // namespace kinetor::screens
