// The commands' text on the Windows console: UTF-8, shown as such while the
// program runs, and the console's own code page back on every way out.
#pragma once

namespace kinetor::platform {

// Empties the standard streams onto the console and puts its code page back;
// called on the way out, also where the process ends without running its
// exit handlers. Safe to call more than once, from any thread.
void finishConsoleText();

}  // namespace kinetor::platform
