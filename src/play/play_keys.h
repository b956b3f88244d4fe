// What each key does in the player: one row of a table per key.
#pragma once

#include <cstdint>

#include "terminal/console.h"

namespace kinetor::play {

enum class PlayerAction : std::uint8_t {
  None,  // any other key: at the end it goes on
  Quit,
  Pause,
  StepBack,
  StepForward,
  Faster,
  Slower,
  Loop,
  Restart,
  NextFile,
  PreviousFile,
  Suspend,
};

PlayerAction actionForKey(terminal::KeyCode key);

}  // namespace kinetor::play
