// `kinetor play`: its arguments, the files read before the terminal is
// touched, then the player, or one frame printed for --frame.
#pragma once

#include <span>

#include "play/play_options.h"

namespace kinetor::play {

int runPlayCommand(std::span<char* const> args);

}  // namespace kinetor::play
