#include "terminal/key_sequences.h"

#include <array>

namespace kinetor::terminal {

namespace {

constexpr int kMaxParameter = 9999;

constexpr KeySequence csi(char final, KeyCode key) { return {{EscapePrefix::Csi, kNoNumber, final}, key}; }
constexpr KeySequence csi(int number, char final, KeyCode key) { return {{EscapePrefix::Csi, number, final}, key}; }
constexpr KeySequence ss3(char final, KeyCode key) { return {{EscapePrefix::Ss3, kNoNumber, final}, key}; }
constexpr KeySequence linuxConsole(char final, KeyCode key) {
  return {{EscapePrefix::LinuxConsole, kNoNumber, final}, key};
}
constexpr KeyCode keypadText(char c) { return static_cast<KeyCode>(c); }

// One row a sequence. The modified forms (ESC [ 1 ; 5 A, ESC [ 15 ; 2 ~,
// ESC O 2 P, rxvt's ESC [ 7 ^) need no rows: the modifier is not part of the key.
constexpr std::array kSequences = {
    // Cursor keys, normal mode (xterm, VTE, tmux, screen, Linux console, PuTTY)
    // and application mode (after smkx).
    csi('A', kKeyUp), csi('B', kKeyDown), csi('C', kKeyRight), csi('D', kKeyLeft),
    ss3('A', kKeyUp), ss3('B', kKeyDown), ss3('C', kKeyRight), ss3('D', kKeyLeft),
    // rxvt: shifted arrows as ESC [ a..d, control arrows as ESC O a..d
    // (urxvt(7), "Key Codes").
    csi('a', kKeyUp), csi('b', kKeyDown), csi('c', kKeyRight), csi('d', kKeyLeft),
    ss3('a', kKeyUp), ss3('b', kKeyDown), ss3('c', kKeyRight), ss3('d', kKeyLeft),

    // Home and End: xterm and VTE send ESC [ H / ESC [ F, or ESC O H / ESC O F
    // in application mode; tmux, screen, PuTTY and the Linux console send
    // ESC [ 1 ~ / ESC [ 4 ~; rxvt sends ESC [ 7 ~ / ESC [ 8 ~ (urxvt(7)).
    csi('H', kKeyHome), csi('F', kKeyEnd), ss3('H', kKeyHome), ss3('F', kKeyEnd),
    csi(1, '~', kKeyHome), csi(4, '~', kKeyEnd), csi(7, '~', kKeyHome), csi(8, '~', kKeyEnd),
    // The VT220 editing keypad, sent the same by nearly everyone.
    csi(2, '~', kKeyInsert), csi(3, '~', kKeyDelete), csi(5, '~', kKeyPgUp), csi(6, '~', kKeyPgDn),

    // F1-F4: ESC O P..S from xterm, VTE, tmux and screen; ESC [ 11 ~ .. 14 ~
    // from PuTTY and rxvt.
    ss3('P', kKeyF1), ss3('Q', kKeyF2), ss3('R', kKeyF3), ss3('S', kKeyF4),
    csi(11, '~', kKeyF1), csi(12, '~', kKeyF2), csi(13, '~', kKeyF3), csi(14, '~', kKeyF4),
    // The Linux console's F1-F5, ESC [ [ A .. E: not a control sequence's
    // shape (terminfo's linux entry, kf1=\E[[A).
    linuxConsole('A', kKeyF1), linuxConsole('B', kKeyF2), linuxConsole('C', kKeyF3), linuxConsole('D', kKeyF4),
    linuxConsole('E', kKeyF5),
    // F5-F10 as every VT220-style terminal numbers them (16 is skipped).
    csi(15, '~', kKeyF5), csi(17, '~', kKeyF6), csi(18, '~', kKeyF7), csi(19, '~', kKeyF8),
    csi(20, '~', kKeyF9), csi(21, '~', kKeyF10),

    // The numeric keypad in application mode (smkx often sets it): Enter is
    // ESC O M, the digits and signs ESC O p..y and friends.
    ss3('M', kKeyEnter),
    ss3('p', keypadText('0')), ss3('q', keypadText('1')), ss3('r', keypadText('2')), ss3('s', keypadText('3')),
    ss3('t', keypadText('4')), ss3('u', keypadText('5')), ss3('v', keypadText('6')), ss3('w', keypadText('7')),
    ss3('x', keypadText('8')), ss3('y', keypadText('9')), ss3('n', keypadText('.')), ss3('l', keypadText(',')),
    ss3('k', keypadText('+')), ss3('m', keypadText('-')), ss3('j', keypadText('*')), ss3('o', keypadText('/')),
    ss3('X', keypadText('=')),
};

bool isFinalByte(char byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

std::optional<EscapeSequence> parseEscapeSequence(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[0] != '\x1b') return std::nullopt;
  EscapeSequence sequence;
  if (bytes[1] == 'O') {
    sequence.prefix = EscapePrefix::Ss3;
  } else if (bytes[1] == '[' && bytes[2] == '[') {
    if (bytes.size() != 4) return std::nullopt;
    sequence.prefix = EscapePrefix::LinuxConsole;
    sequence.final = bytes[3];
    return sequence;
  } else if (bytes[1] != '[') {
    return std::nullopt;
  }

  char final = bytes.back();
  if (sequence.prefix == EscapePrefix::Csi) {
    // rxvt ends shifted, control and control-shifted editing keys with $, ^
    // and @ instead of ~ (urxvt(7), "Key Codes").
    switch (final) {
      case '$': sequence.modifier = 2; final = '~'; break;
      case '^': sequence.modifier = 5; final = '~'; break;
      case '@': sequence.modifier = 6; final = '~'; break;
      default: break;
    }
  }
  if (!isFinalByte(final)) return std::nullopt;
  sequence.final = final;

  // Numbers separated by ';'; an empty one is a default.
  int parameters[2] = {kNoNumber, kNoNumber};
  int count = 1;
  for (const char c : bytes.substr(2, bytes.size() - 3)) {
    if (c == ';') {
      ++count;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (count > 2) continue;  // parameters past the modifier say nothing about the key
    int& value = parameters[count - 1];
    value = (value == kNoNumber ? 0 : value * 10) + (c - '0');
    if (value > kMaxParameter) return std::nullopt;
  }
  // A modifier given empty is 1, xterm's "none pressed", so it still counts as given.
  const auto modifierOf = [](int value) { return value == kNoNumber ? 1 : value; };
  if (sequence.prefix == EscapePrefix::Ss3) {
    // ESC O 2 P, xterm's old form, puts the modifier where CSI has the number.
    if (bytes.size() > 3) sequence.modifier = modifierOf(parameters[count >= 2 ? 1 : 0]);
    return sequence;
  }
  sequence.number = parameters[0];
  if (count >= 2) sequence.modifier = modifierOf(parameters[1]);
  return sequence;
}

std::span<const KeySequence> builtinKeySequences() { return kSequences; }

}  // namespace kinetor::terminal
