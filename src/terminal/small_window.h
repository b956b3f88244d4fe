// What a terminal or console window too small for the screen shows instead:
// "KINETOR needs 80x24; this terminal is 60x20", on two lines when one is
// too narrow for it, each cut to the width. Both ports draw these lines in
// their own way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kinetor::terminal {

// `window` names what the user looks at: "terminal", "window".
std::vector<std::string> smallWindowNotice(std::string_view window, int columns, int rows, int neededRows);

}  // namespace kinetor::terminal
