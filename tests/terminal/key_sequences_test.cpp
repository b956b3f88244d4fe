// An escape sequence's parts, as the key table is looked up by them.
#include "terminal/key_sequences.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace kinetor::terminal {
namespace {

struct ParseRow {
  const char* name;
  std::string bytes;
  std::optional<EscapeSequence> parts;  // nothing: no key's shape
};

// Parses each sequence and compares the parts one at a time, so a failure names the part that is
// wrong.
TEST(EscapeSequenceTest, PrefixNumberModifierAndFinalByte) {
  using enum EscapePrefix;
  // A missing number is kNoNumber and a missing modifier 0, but a modifier left empty after its
  // semicolon counts as 1. rxvt's endings $, ^ and @ are turned into ~ with the modifiers 2, 5 and
  // 6, so ESC [ 8 $ has the same parts as ESC [ 8 ; 2 ~ would.
  const ParseRow rows[] = {
      {"CSI letter", "\x1b[A", EscapeSequence{Csi, kNoNumber, 0, 'A'}},
      {"CSI number", "\x1b[15~", EscapeSequence{Csi, 15, 0, '~'}},
      {"xterm modifier", "\x1b[1;5A", EscapeSequence{Csi, 1, 5, 'A'}},
      {"empty number, a modifier", "\x1b[;2H", EscapeSequence{Csi, kNoNumber, 2, 'H'}},
      {"empty modifier still given", "\x1b[6;~", EscapeSequence{Csi, 6, 1, '~'}},
      {"parameters past the modifier", "\x1b[1;5;9C", EscapeSequence{Csi, 1, 5, 'C'}},
      {"SS3", "\x1bOP", EscapeSequence{Ss3, kNoNumber, 0, 'P'}},
      {"old xterm SS3 modifier", "\x1bO2P", EscapeSequence{Ss3, kNoNumber, 2, 'P'}},
      {"rxvt Shift", "\x1b[8$", EscapeSequence{Csi, 8, 2, '~'}},
      {"rxvt Ctrl", "\x1b[7^", EscapeSequence{Csi, 7, 5, '~'}},
      {"rxvt Ctrl-Shift", "\x1b[2@", EscapeSequence{Csi, 2, 6, '~'}},
      {"Linux console", "\x1b[[C", EscapeSequence{LinuxConsole, kNoNumber, 0, 'C'}},
      {"private marker", "\x1b[?1;2c", std::nullopt},
      {"sub-parameters", "\x1b[1:5A", std::nullopt},
      {"intermediate byte", "\x1b[1 q", std::nullopt},
      {"number too large", "\x1b[99999~", std::nullopt},
      {"no final byte", "\x1b[1", std::nullopt},
      {"not CSI or SS3", "\x1b]0;t\x07", std::nullopt},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto parts = parseEscapeSequence(row.bytes);
    // An assertion, since the checks below read both optionals; once they agree, testing parts
    // alone covers row.parts too.
    ASSERT_EQ(parts.has_value(), row.parts.has_value());
    if (!parts) continue;
    EXPECT_EQ(parts->prefix, row.parts->prefix);
    EXPECT_EQ(parts->number, row.parts->number);
    EXPECT_EQ(parts->modifier, row.parts->modifier);
    EXPECT_EQ(parts->final, row.parts->final);
  }
}

TEST(EscapeSequenceTest, TheTableHasOneRowASequence) {
  std::set<SequenceKey> seen;
  for (const KeySequence& row : builtinKeySequences()) {
    // insert gives false for a sequence that is already in the set; two rows with one sequence
    // would leave open which key it stands for.
    EXPECT_TRUE(seen.insert(row.sequence).second) << "final " << row.sequence.final << ", number "
                                                  << row.sequence.number;
  }
}

}  // namespace
}  // namespace kinetor::terminal
