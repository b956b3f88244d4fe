// The help screen of F1: the function-key menu over the grid.
#pragma once

#include "core/message_catalogue.h"
#include "terminal/console.h"

namespace kinetor::screens {

// Shows the function-key menu, waits for one key (consumed, no other effect)
// and puts the screen back exactly as it was.
void showHelp(terminal::Console& console, Language language);

}  // namespace kinetor::screens
