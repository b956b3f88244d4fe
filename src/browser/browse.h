// The browser loop: shows the listing a page at a time, moves the highlight
// bar with the cursor keys, reports a pending message, and turns the keys
// that leave it into a CommandCode for the main loop.
#pragma once

#include <cstdint>

#include "browser/browser_state.h"

namespace kinetor::browser {

enum CommandCode : std::uint8_t {
  NoCommand = 0,
  EnterDirectory = 1,  // Enter on a directory record
  CompileScript = 2,   // Enter on a script record
  DosShell = 3,        // F10
  Quit = 4,            // Esc, confirmed
  ListScript = 5,      // F5 on a script record
  EditScript = 6,      // F6 on a script record
  NewScript = 7,       // F7 on any record
  // A drive was made current (F3): the main loop only lists again, so no
  // record of the old drive's listing is tried as a directory name there.
  DriveChanged = 8,
  // F9 on a script record: compiled when its KX file is out of date, then played.
  PlayScript = 9,
};

// Runs until a key yields a command; pageFirst and remembered carry the page
// and the record from one call to the next.
CommandCode browse(BrowserContext& context);

// The selected script record's base name plus ".KXS" (INTRO.KXS).
void buildSelectedName(const EntryTable& entries, const BrowserState& state, SelectedName& name);

}  // namespace kinetor::browser
