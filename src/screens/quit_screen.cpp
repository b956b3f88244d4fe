/*
 * Asks whether to quit and reads one key as the answer. A yes leaves the question on view for the
 * caller, and any other key puts the StatusBox back to its hint.
 */
#include "screens/quit_screen.h"

#include "screens/status_box.h"

namespace kinetor::screens {

namespace {

constexpr terminal::KeyCode kKeyYes = 'Y';
constexpr terminal::KeyCode kKeySi = 'S';

}  // namespace

bool confirmQuit(terminal::Console& console, Language language) {
  showStatusText(console, promptText(language, Prompt::QuitQuestion));
  const terminal::KeyCode key = terminal::toUpperKey(console.readKey());
  // Every language but English uses 'S'.
  const terminal::KeyCode yes = language == Language::English ? kKeyYes : kKeySi;
  if (key == yes) return true;  // the question stays up until the exit screen
  clearStatusBox(console);
  showHint(console, language);
  return false;
}

}  // namespace kinetor::screens
