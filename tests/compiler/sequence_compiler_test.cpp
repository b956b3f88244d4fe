/*
 * Drives compileSequenceLine with single lines and compares the words it appends, or the detail
 * and column it reports when it refuses a line. stateFor makes a state, compileLine puts the text
 * into its sequenceLine and runs the compiler, and words reads back the stored part of the
 * sequence. The state outlives a call, so words and an open loop from one line are where the next
 * line goes on. The later tests depend on this for loops that span lines and for the limit of
 * 10000 words.
 */
#include "compiler/sequence_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kx/sequence_grammar.h"

namespace kinetor::compiler {
namespace {

struct NumberCase {
  std::string text;
  std::uint16_t value;
};

// Leading white space is skipped, one sign is taken, and digits count up to the first other
// character; with no digits the result is 0. The value keeps its low 16 bits, so "-3" gives 65536
// - 3 = 65533 and 123456789 = 1883 * 65536 + 52501 gives 52501.
TEST(ReadNumber, ReadsLikeAtoiModulo65536) {
  const NumberCase cases[] = {
      {"", 0},          {"x", 0},           {"+", 0},          {"-", 0},
      {"0", 0},         {"007", 7},         {"+3", 3},         {"-3", 65533},
      {"-1", 0xFFFF},   {"65535", 65535},   {"65536", 0},      {"65537", 1},
      {"-65535", 1},    {"123456789", 52501},  // 123456789 mod 65536
      {"12ab34", 12},   {"3]", 3},          {" \t\n\v\f\r42", 42}, {"+-5", 0},
      {"- 5", 0},       {"\x01" "5", 0},    {"99999999999999999999", 65535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

// Numbers of 21 digits exceed 64 bits, so the remainder has to come out right without the full
// value ever being held.
TEST(ReadNumber, LongDigitRunsWrapRatherThanOverflow) {
  // 10^20 mod 65536 computed by hand: 10^20 = 2^20 * 5^20, a multiple of 65536.
  EXPECT_EQ(readNumber("100000000000000000000"), 0);
  EXPECT_EQ(readNumber("100000000000000000001"), 1);
}

// A fresh state with the given frame limit parameters; large, so on the heap.
std::unique_ptr<CompilerState> stateFor(kx::ImageFormat format, std::uint8_t screens) {
  auto state = std::make_unique<CompilerState>();
  state->format = format;
  state->screenCount = screens;
  return state;
}

// Returns 0 for an accepted line and 1 for a rejected one. The buffer is cleared first, so the end
// of a longer line before cannot trail behind a shorter one. The copy has no bound of its own: the
// line must fit in sequenceLine.
int compileLine(CompilerState& state, std::string_view line) {
  std::memset(state.sequenceLine, 0, sizeof state.sequenceLine);
  std::memcpy(state.sequenceLine, line.data(), line.size());
  return compileSequenceLine(state);
}

// Only the first sequenceLength words count; what lies behind them may be left from earlier use.
// Widening to int keeps the sign, so a stored count of 65535 reads as -1.
std::vector<int> words(const CompilerState& state) {
  return std::vector<int>(state.sequence.begin(), state.sequence.begin() + state.sequenceLength);
}

struct TokenCase {
  kx::ImageFormat format;
  std::uint8_t screens;
  std::string line;
  bool accepted;
  // A frame number is stored less one. [ gives -1 and a count word, ] gives -2, D gives -3 and the
  // delay, E gives -4.
  std::vector<int> words;  // when accepted
  std::string detail;      // when rejected
  // Counted from 1 at the start of the token: the 3 in "1 2 3" is at column 5.
  int column = 0;          // when rejected
};

TokenCase accept(kx::ImageFormat format, std::uint8_t screens, std::string line, std::vector<int> words) {
  return {format, screens, std::move(line), true, std::move(words), "", 0};
}
TokenCase reject(kx::ImageFormat format, std::uint8_t screens, std::string line, std::string detail,
                 int column) {
  return {format, screens, std::move(line), false, {}, std::move(detail), column};
}

class TokenForms : public ::testing::TestWithParam<TokenCase> {};

// Each case gets its own state, so no loop or word carries over from another. For a rejected line
// only the diagnostic is compared, not the words that tokens before the bad one may have stored.
TEST_P(TokenForms, AppendWordsOrRejectTheLine) {
  const TokenCase& c = GetParam();
  auto state = stateFor(c.format, c.screens);
  const int result = compileLine(*state, c.line);
  if (c.accepted) {
    EXPECT_EQ(result, 0) << state->diagnostic.detail;
    EXPECT_EQ(words(*state), c.words);
  } else {
    EXPECT_EQ(result, 1);
    EXPECT_EQ(state->diagnostic.detail, c.detail);
    EXPECT_EQ(state->diagnostic.column, c.column);
  }
}

// A std::string rather than a character array, so that a literal such as "D0: " can be joined to
// it with +.
const std::string kDelayBounds = "delay must be 1 to 6500";

// The limits follow from 1, 4 and 16 images per screen for Large, Medium and Small: 22 Small
// screens allow 22 * 16 = 352 frames. Checks apply after the reduction to 16 bits, so "65537" is
// frame 1 and stored as 0, "D-1" is a delay of 65535 and too long, and "]65536" is a count of 0. A
// loop end writes its count back behind the -1: "[ 1 ]2" gives -1, 0, 0 and then turns the first 0
// into 2 and adds -2.
INSTANTIATE_TEST_SUITE_P(
    Sequence, TokenForms,
    ::testing::Values(
        // Frame numbers against the limit: screens times images per screen.
        accept(kx::Large, 2, "1 2\n", {0, 1}),
        reject(kx::Large, 2, "1 2 3\n", "3: frame beyond the limit of 2", 5),
        accept(kx::Medium, 2, "8", {7}),
        reject(kx::Medium, 2, "9", "9: frame beyond the limit of 8", 1),
        accept(kx::Small, 22, "352", {351}),
        reject(kx::Small, 22, "353", "353: frame beyond the limit of 352", 1),
        reject(kx::Medium, 2, "0", "0: frame numbers start at 1", 1),
        reject(kx::Medium, 2, "00", "00: frame numbers start at 1", 1),
        accept(kx::Medium, 2, "007 +3", {6, 2}),
        reject(kx::Medium, 2, "-3", "-3: frame numbers start at 1", 1),
        accept(kx::Medium, 2, "65537", {0}),
        // The number is read first: whatever follows it is ignored.
        accept(kx::Medium, 2, "3x 3D 3]", {2, 2, 2}),
        // D with its delay.
        accept(kx::Medium, 2, "D6500 D+5 D007 D1", {-3, 6500, -3, 5, -3, 7, -3, 1}),
        reject(kx::Medium, 2, "D", "D: " + kDelayBounds, 1),
        reject(kx::Medium, 2, "D0", "D0: " + kDelayBounds, 1),
        reject(kx::Medium, 2, "D6501", "D6501: " + kDelayBounds, 1),
        reject(kx::Medium, 2, "D-1", "D-1: " + kDelayBounds, 1),
        reject(kx::Medium, 2, "Dx", "Dx: " + kDelayBounds, 1),
        reject(kx::Medium, 2, "D 5", "D: " + kDelayBounds, 1),
        reject(kx::Medium, 2, "d5", "d5: not a frame number or command", 1),
        // E alone.
        accept(kx::Medium, 2, "E", {-4}),
        reject(kx::Medium, 2, "E1", "E1: E stands alone", 1),
        reject(kx::Medium, 2, "EE", "EE: E stands alone", 1),
        reject(kx::Medium, 2, "e", "e: not a frame number or command", 1),
        // Loops: [ reserves the count word, ] fills it.
        accept(kx::Medium, 2, "[", {-1, 0}),
        reject(kx::Medium, 2, "[1", "[1: [ stands alone", 1),
        reject(kx::Medium, 2, "[[", "[[: [ stands alone", 1),
        reject(kx::Medium, 2, "[ [", "[: a loop is already open", 3),
        reject(kx::Medium, 2, "]5", "]5: no loop is open", 1),
        reject(kx::Medium, 2, "[ ]", "]: a loop end needs its count, ]1 to ]65535", 3),
        reject(kx::Medium, 2, "[ ]0", "]0: loop count must not be 0", 3),
        reject(kx::Medium, 2, "[ ]65536", "]65536: loop count must not be 0", 3),
        accept(kx::Medium, 2, "[ ]-1", {-1, -1, -2}),
        accept(kx::Medium, 2, "[ 1 ]2 [ 2 ]3", {-1, 2, 0, -2, -1, 3, 1, -2}),
        accept(kx::Large, 4, "1 2 [ 3 4 ]5 D100 E", {0, 1, -1, 5, 2, 3, -2, -3, 100, -4}),
        // Only the blank separates; tab, VT, FF belong to the token.
        accept(kx::Medium, 2, "1\t2", {0}),
        accept(kx::Medium, 2, "\t5", {4}),
        reject(kx::Medium, 2, "\tD5", "\tD5: not a frame number or command", 1),
        reject(kx::Medium, 2, "x", "x: not a frame number or command", 1),
        reject(kx::Medium, 2, "1 x 9", "x: not a frame number or command", 3),
        // CR and LF are dropped from a token; empty runs are skipped.
        accept(kx::Medium, 2, "1\r 2\r\n", {0, 1}),
        accept(kx::Medium, 2, "E\r\n", {-4}),
        accept(kx::Medium, 2, "", {}),
        accept(kx::Medium, 2, "\n", {}),
        accept(kx::Medium, 2, "     \n", {}),
        accept(kx::Medium, 2, "  1   2  \n", {0, 1}),
        // No screen files: no frame numbers, commands as usual.
        reject(kx::Large, 0, "1", "1: no screen files listed, so no frame numbers", 1),
        accept(kx::Large, 0, "D5 E [ ]2", {-3, 5, -4, -1, 2, -2})));

// The count in ]3 belongs to a word stored by the line before: after "[ 1" the words are -1, 0, 0,
// and the second line puts 3 at index 1.
TEST(SequenceLines, LoopStateCarriesFromLineToLine) {
  auto state = stateFor(kx::Medium, 2);
  ASSERT_EQ(compileLine(*state, "[ 1\n"), 0);
  EXPECT_EQ(state->loopOpen, 1);
  ASSERT_EQ(compileLine(*state, "2 ]3\n"), 0);
  EXPECT_EQ(state->loopOpen, 0);
  EXPECT_EQ(words(*state), (std::vector<int>{-1, 3, 0, 1, -2}));
  EXPECT_EQ(compileLine(*state, "]4\n"), 1) << "the loop was closed on the line before";
}

// The count word must be written as 0 when the loop opens, not just skipped, or an unclosed loop
// would show the old 0x7777. The frame takes index 0 and the -1 index 1, so loopCountIndex is 2.
TEST(SequenceLines, OpenLoopCountWordIsZeroWhateverWasThere) {
  auto state = stateFor(kx::Medium, 2);
  state->sequence.fill(0x7777);  // words of an earlier compile
  ASSERT_EQ(compileLine(*state, "1 [ 2\n"), 0);
  EXPECT_EQ(words(*state), (std::vector<int>{0, -1, 0, 1}));
  EXPECT_EQ(state->loopCountIndex, 2);
}

struct LimitCase {
  int storedWords;
  bool loopOpen;
  std::string line;
  bool accepted;
};

// Frames, E and ] need one free word; [ and D need two, and both must fit. From 9998 words D5 ends
// at exactly 10000 and passes, while from 9999 it would need 10001 and is refused. A blank line
// needs none, so it passes even when the sequence is full.
TEST(SequenceLines, HoldAtMost10000Words) {
  const LimitCase cases[] = {
      {9999, false, "1", true},   {9999, false, "E", true},   {9999, true, "]2", true},
      {9999, false, "[", false},  {9999, false, "D5", false}, {9998, false, "D5", true},
      {9998, false, "[", true},   {10000, false, "1", false}, {10000, false, "E", false},
      {10000, true, "]2", false}, {9998, false, "1 2", true}, {9998, false, "1 2 3", false},
      {10000, false, "  \n", true},
  };
  for (const auto& c : cases) {
    auto state = stateFor(kx::Medium, 2);
    state->sequenceLength = static_cast<std::uint16_t>(c.storedWords);
    // Only the flag is set, which is enough for ] to be taken; loopCountIndex stays as it was in
    // the new state, and the words are not compared here.
    state->loopOpen = c.loopOpen;
    const int result = compileLine(*state, c.line);
    EXPECT_EQ(result == 0, c.accepted) << c.storedWords << " words, then \"" << c.line << '"';
    // Holds for refused lines too: a token that does not fit must not push the length past the
    // limit.
    EXPECT_LE(state->sequenceLength, kx::kMaxSequenceWords);
    if (!c.accepted) {
      EXPECT_EQ(state->diagnostic.detail, "sequence longer than 10000 words");
    }
  }
}

// Reaches the limit through real lines instead of a preset length: 100 lines of 100 frames. One
// Large screen has a single frame, so 1 is the only number allowed.
TEST(SequenceLines, ExactlyTenThousandWordsFromLinesAreAccepted) {
  auto state = stateFor(kx::Large, 1);
  std::string line;
  for (int i = 0; i < 100; ++i) line += "1 ";
  for (int i = 0; i < 100; ++i) ASSERT_EQ(compileLine(*state, line), 0) << "line " << i;
  EXPECT_EQ(state->sequenceLength, 10000);
  EXPECT_EQ(compileLine(*state, "1"), 1);
}

// The helpers take stored values and return source text, so frameToken(0) must give a token that
// compiles to 0 again. The loop count 0xFFFF comes back as -1, the same value as the loop start
// before it, so only its position tells them apart. The loop after the end token shows that E does
// not stop the compiling.
TEST(SequenceGrammar, TokenHelpersCompileBackToTheirWords) {
  auto state = stateFor(kx::Small, 22);
  const std::string line = kx::frameToken(0) + " " + kx::frameToken(351) + " " + std::string(kx::kLoopStartToken) +
                           " " + kx::delayToken(6500) + " " + kx::loopEndToken(0xFFFF) + " " +
                           std::string(kx::kEndToken) + " [ " + kx::loopEndToken(1);
  ASSERT_EQ(compileLine(*state, line), 0) << line;
  EXPECT_EQ(words(*state), (std::vector<int>{0, 351, -1, -1, -3, 6500, -2, -4, -1, 1, -2}));
  EXPECT_EQ(kx::frameLimit(kx::Small, 22), 352);
  EXPECT_EQ(kx::frameLimit(kx::Medium, 0), 0);
}

}  // namespace
}  // namespace kinetor::compiler
