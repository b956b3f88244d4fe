#include "terminal/key_sequences.h"

#include <array>

namespace kinetor::terminal {

namespace {

constexpr KeyCode kKeypadText(char c) { return static_cast<KeyCode>(c); }

// Modified keys (ESC [ 1 ; 5 A, ESC [ 1 5 ; 2 ~, rxvt's ESC [ 7 ^) are reduced
// to these plain forms by the decoder before the lookup.
constexpr std::array kSequences = {
    // Cursor keys, normal mode (xterm, VTE, tmux, screen, Linux console, PuTTY)
    // and application mode (after smkx).
    KeySequence{"\x1b[A", kKeyUp},
    KeySequence{"\x1b[B", kKeyDown},
    KeySequence{"\x1b[C", kKeyRight},
    KeySequence{"\x1b[D", kKeyLeft},
    KeySequence{"\x1bOA", kKeyUp},
    KeySequence{"\x1bOB", kKeyDown},
    KeySequence{"\x1bOC", kKeyRight},
    KeySequence{"\x1bOD", kKeyLeft},
    // rxvt sends shifted arrows as ESC [ a..d and control arrows as ESC O a..d.
    KeySequence{"\x1b[a", kKeyUp},
    KeySequence{"\x1b[b", kKeyDown},
    KeySequence{"\x1b[c", kKeyRight},
    KeySequence{"\x1b[d", kKeyLeft},
    KeySequence{"\x1bOa", kKeyUp},
    KeySequence{"\x1bOb", kKeyDown},
    KeySequence{"\x1bOc", kKeyRight},
    KeySequence{"\x1bOd", kKeyLeft},

    // Home and End: xterm and VTE send ESC [ H / ESC [ F, or ESC O H / ESC O F
    // in application mode; tmux, screen, PuTTY and the Linux console send
    // ESC [ 1 ~ / ESC [ 4 ~; rxvt sends ESC [ 7 ~ / ESC [ 8 ~.
    KeySequence{"\x1b[H", kKeyHome},
    KeySequence{"\x1b[F", kKeyEnd},
    KeySequence{"\x1bOH", kKeyHome},
    KeySequence{"\x1bOF", kKeyEnd},
    KeySequence{"\x1b[1~", kKeyHome},
    KeySequence{"\x1b[4~", kKeyEnd},
    KeySequence{"\x1b[7~", kKeyHome},
    KeySequence{"\x1b[8~", kKeyEnd},
    // The VT220 editing keypad, sent the same by nearly everyone.
    KeySequence{"\x1b[2~", kKeyInsert},
    KeySequence{"\x1b[3~", kKeyDelete},
    KeySequence{"\x1b[5~", kKeyPgUp},
    KeySequence{"\x1b[6~", kKeyPgDn},

    // F1-F4: ESC O P..S from xterm, VTE, tmux and screen; ESC [ 11 ~ .. 14 ~
    // from PuTTY and rxvt; ESC [ [ A .. E (F1-F5) from the Linux console.
    KeySequence{"\x1bOP", kKeyF1},
    KeySequence{"\x1bOQ", kKeyF2},
    KeySequence{"\x1bOR", kKeyF3},
    KeySequence{"\x1bOS", kKeyF4},
    KeySequence{"\x1b[11~", kKeyF1},
    KeySequence{"\x1b[12~", kKeyF2},
    KeySequence{"\x1b[13~", kKeyF3},
    KeySequence{"\x1b[14~", kKeyF4},
    KeySequence{"\x1b[[A", kKeyF1},
    KeySequence{"\x1b[[B", kKeyF2},
    KeySequence{"\x1b[[C", kKeyF3},
    KeySequence{"\x1b[[D", kKeyF4},
    KeySequence{"\x1b[[E", kKeyF5},
    // F5-F10 as every VT220-style terminal numbers them (16 is skipped).
    KeySequence{"\x1b[15~", kKeyF5},
    KeySequence{"\x1b[17~", kKeyF6},
    KeySequence{"\x1b[18~", kKeyF7},
    KeySequence{"\x1b[19~", kKeyF8},
    KeySequence{"\x1b[20~", kKeyF9},
    KeySequence{"\x1b[21~", kKeyF10},

    // The numeric keypad in application mode (smkx often sets it): Enter is
    // ESC O M, the digits and signs ESC O p..y and friends.
    KeySequence{"\x1bOM", kKeyEnter},
    KeySequence{"\x1bOp", kKeypadText('0')},
    KeySequence{"\x1bOq", kKeypadText('1')},
    KeySequence{"\x1bOr", kKeypadText('2')},
    KeySequence{"\x1bOs", kKeypadText('3')},
    KeySequence{"\x1bOt", kKeypadText('4')},
    KeySequence{"\x1bOu", kKeypadText('5')},
    KeySequence{"\x1bOv", kKeypadText('6')},
    KeySequence{"\x1bOw", kKeypadText('7')},
    KeySequence{"\x1bOx", kKeypadText('8')},
    KeySequence{"\x1bOy", kKeypadText('9')},
    KeySequence{"\x1bOn", kKeypadText('.')},
    KeySequence{"\x1bOl", kKeypadText(',')},
    KeySequence{"\x1bOk", kKeypadText('+')},
    KeySequence{"\x1bOm", kKeypadText('-')},
    KeySequence{"\x1bOj", kKeypadText('*')},
    KeySequence{"\x1bOo", kKeypadText('/')},
    KeySequence{"\x1bOX", kKeypadText('=')},
};

}  // namespace

std::span<const KeySequence> builtinKeySequences() { return kSequences; }

}  // namespace kinetor::terminal
