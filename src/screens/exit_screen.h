// The screen the program leaves behind when it ends.
#pragma once

#include "terminal/console.h"

namespace kinetor::screens {

// Rows 6 to 25 blank light grey on black, border black, the cursor shown at
// column 1 of row 24; the banner rows stay.
void showExitScreen(terminal::Console& console);

}  // namespace kinetor::screens
