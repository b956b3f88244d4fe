/*
 * Composes both halves of the notice first, then picks one line or two by the room there is.
 */
#include "terminal/small_window.h"

#include <algorithm>

namespace kinetor::terminal {

std::vector<std::string> smallWindowNotice(std::string_view window, int columns, int rows, int neededRows) {
  const std::string needed = "KINETOR needs 80x" + std::to_string(neededRows) + ";";
  const std::string size = "this " + std::string(window) + " is " + std::to_string(columns) + "x" + std::to_string(rows);
  const auto clip = [columns](const std::string& text) {
    // A negative width would turn into a huge count and cut nothing, so it becomes 0.
    return text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
  };
  // "KINETOR needs 80x24;" and "this terminal is 60x20" take 20 + 1 + 22 = 43 columns joined; a
  // single row gets the joined line, cut.
  if (static_cast<int>(needed.size() + 1 + size.size()) <= columns || rows < 2) return {clip(needed + " " + size)};
  return {clip(needed), clip(size)};
}

}  // namespace kinetor::terminal
