// `kinetor` without arguments: the full-screen program in the current
// directory, on the real terminal and the host's file system.
#pragma once

namespace kinetor::app {

int runFullScreen();

}  // namespace kinetor::app
