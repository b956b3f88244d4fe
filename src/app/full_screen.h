// `kinetor` without arguments: the full-screen program in the current
// directory, on the real terminal and the host's file system.
#pragma once

namespace kinetor::app {

// Out of memory, the program ends with this status and one line on stderr,
// after the terminal is restored.
inline constexpr int kOutOfMemoryStatus = 1;

int runFullScreen();

}  // namespace kinetor::app
