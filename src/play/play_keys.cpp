#include "play/play_keys.h"

#include <array>

namespace kinetor::play {
namespace {

struct KeyRow {
  terminal::KeyCode key;
  PlayerAction action;
};

// Raw mode makes Ctrl-C and Ctrl-Z keys: they do here what the shell's would.
// '=' and '_' are + and - without Shift.
constexpr std::array<KeyRow, 21> kKeys{{
    {'q', PlayerAction::Quit},        {'Q', PlayerAction::Quit},
    {terminal::kKeyEsc, PlayerAction::Quit},
    {3, PlayerAction::Quit},  // Ctrl-C
    {' ', PlayerAction::Pause},
    {terminal::kKeyLeft, PlayerAction::StepBack},
    {terminal::kKeyRight, PlayerAction::StepForward},
    {'+', PlayerAction::Faster},      {'=', PlayerAction::Faster},
    {'-', PlayerAction::Slower},      {'_', PlayerAction::Slower},
    {'l', PlayerAction::Loop},        {'L', PlayerAction::Loop},
    {'r', PlayerAction::Restart},     {'R', PlayerAction::Restart},
    {'n', PlayerAction::NextFile},    {'N', PlayerAction::NextFile},
    {'p', PlayerAction::PreviousFile}, {'P', PlayerAction::PreviousFile},
    {26, PlayerAction::Suspend},  // Ctrl-Z
    {28, PlayerAction::Quit},     // Ctrl-\ .
}};

}  // namespace

PlayerAction actionForKey(terminal::KeyCode key) {
  for (const KeyRow& row : kKeys) {
    if (row.key == key) return row.action;
  }
  return PlayerAction::None;
}

}  // namespace kinetor::play
