// The player's keys as the manual lists them, both cases of each letter.
#include "play/play_keys.h"

#include <gtest/gtest.h>

namespace kinetor::play {
namespace {

TEST(PlayKeys, EachKeyOfTheManualDoesWhatItSays) {
  using enum PlayerAction;
  struct Case {
    terminal::KeyCode key;
    PlayerAction action;
  };
  const Case cases[] = {
      {'q', Quit}, {'Q', Quit}, {terminal::kKeyEsc, Quit}, {3, Quit} /* Ctrl-C */, {28, Quit} /* Ctrl-\ */,
      {' ', Pause},
      {terminal::kKeyLeft, StepBack}, {terminal::kKeyRight, StepForward},
      {'+', Faster}, {'=', Faster}, {'-', Slower}, {'_', Slower},
      {'l', Loop}, {'L', Loop}, {'r', Restart}, {'R', Restart},
      {'n', NextFile}, {'N', NextFile}, {'p', PreviousFile}, {'P', PreviousFile},
      {26, Suspend} /* Ctrl-Z */,
      // Keys of no meaning only end a play that has ended.
      {'x', None}, {terminal::kKeyEnter, None}, {terminal::kKeyUp, None}, {terminal::kKeyDown, None},
      {terminal::kKeyF1, None}, {0, None}, {'s', None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actionForKey(c.key), c.action) << "key " << c.key;
  }
}

}  // namespace
}  // namespace kinetor::play
