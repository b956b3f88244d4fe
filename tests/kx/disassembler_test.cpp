/*
 * Holds disassembleSequence to two promises: known words give known text, and that text compiles
 * back to the same words. One table of cases feeds the first two tests, once for the text and once
 * for the way back through the compiler. The later tests check problem reports, line filling,
 * random scripts, a sequence of 10000 words, and a compiled file that is read back. compileLines
 * is the bridge to the compiler: it feeds script lines to a fresh state and hands back the
 * resulting words.
 */
#include "kx/disassembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kx/kx_reader.h"
#include "compiler/sequence_compiler.h"
#include "compiler/compiler_fixtures.h"
#include "support/fake_dos.h"

namespace kinetor::kx {
namespace {

// The newline goes in front of a line once out holds text, so no newline trails and an empty list
// gives "", the text the empty case expects.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// Compiles lines as one sequence section; nullopt when a line is rejected.
std::optional<std::vector<SequenceWord>> compileLines(const std::vector<std::string>& lines,
                                                      ImageFormat format, std::uint8_t screens) {
  // A fresh state per call keeps words and an open loop from leaking between sections. Format and
  // screen count go in before the first line, because together they decide which frame numbers
  // compile.
  auto state = compiler::testing::newState();
  state->format = format;
  state->screenCount = screens;
  for (const std::string& line : lines) {
    if (line.starts_with(">")) continue;  // a comment line, as the script reader skips it
    std::string text = line + "\n";
    // With >= at least one zero byte is left behind the text; a line that would fill the buffer
    // exactly counts as rejected.
    if (text.size() >= sizeof state->sequenceLine) return std::nullopt;
    // Clearing first removes the tail of a longer line before it, which would otherwise stand
    // behind a shorter one.
    std::memset(state->sequenceLine, 0, sizeof state->sequenceLine);
    std::memcpy(state->sequenceLine, text.data(), text.size());
    if (compiler::compileSequenceLine(*state) != 0) return std::nullopt;
  }
  // sequenceLength says how much of the sequence is in use, so the copy stops there. A loop left
  // open is no error here; its count word simply stays 0.
  return std::vector<SequenceWord>(state->sequence.begin(), state->sequence.begin() + state->sequenceLength);
}

// frameLimit is the first frame word that is too large: with 8, words 0 to 7 are sound and read as
// 1 to 8. In the words a loop's count follows its -1, in the text it follows the bracket that
// closes it, so -1, 10, 0, -2 reads "[ 1 ]10". Counts are unsigned, which makes -1 the count
// 65535. A token with a leading ? marks a problem, and problems is the number expected.
struct Case {
  const char* name;
  std::vector<SequenceWord> words;
  int frameLimit;
  std::string text;
  int problems;
};

// Every kind of word, sound and not, with the frame limit of the file.
const Case kCases[] = {
    {"walk example", {-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4}, 8, "[ 1 2 3 4 5 6 7 8 ]10 D50 E", 0},
    {"frames around a loop", {0, 1, -1, 5, 2, 3, -2, -3, 100, -4}, 16, "1 2 [ 3 4 ]5 D100 E", 0},
    {"empty", {}, 16, "", 0},
    {"largest count and delay", {-1, -1, 0, -2, -3, 6500}, 16, "[ 1 ]65535 D6500", 0},
    {"last frame of 22 small screens", {351}, 352, "352", 0},
    {"frame beyond the limit", {351, 352}, 352, "352 ?353", 1},
    {"frame with no screens", {0}, 0, "?1", 1},
    {"delay 0", {-3, 0}, 16, "?D0", 1},
    {"delay 6501", {-3, 6501}, 16, "?D6501", 1},
    {"delay with no number", {0, -3}, 16, "1 ?D", 1},
    {"loop count 0", {-1, 0, 0, -2}, 16, "[ 1 ?]0", 1},
    {"stray loop end", {0, -2, 1}, 16, "1 ?] 2", 1},
    {"loop start inside a loop", {-1, 3, -1, 2, 0, -2}, 16, "[ ?[2 1 ]3", 1},
    {"loop start with no count", {0, -1}, 16, "1 ?[", 1},
    {"open loop with a count", {-1, 5, 0, 1}, 16, "?[5 1 2", 1},
    {"open loop as the compiler leaves it", {-1, 0, 0, 1}, 16,
     "[ 1 2\n> the loop opened by word 0 is never closed", 0},
    {"unknown negative words", {-5, -32768}, 16, "?0xFFFB ?0x8000", 2},
    {"second loop after a closed one", {-1, 2, 0, -2, -1, 3, 1, -2}, 16, "[ 1 ]2 [ 2 ]3", 0},
};

TEST(Disassembler, ShowsEachKindOfWord) {
  for (const Case& c : kCases) {
    Disassembly d = disassembleSequence(c.words, c.frameLimit);
    EXPECT_EQ(joined(d.lines), c.text) << c.name;
    EXPECT_EQ(static_cast<int>(d.problems.size()), c.problems) << c.name;
    // The flag must agree with the problem list in both directions; the note on an open loop of
    // count 0 is no problem and leaves it true.
    EXPECT_EQ(d.reproducible(), c.problems == 0) << c.name;
  }
}

// What the table shows is what the compiler makes of it: the sound cases
// compile to their words again, and no case with a problem compiles at all.
TEST(Disassembler, SoundTextCompilesBackAndMarkersAreRejected) {
  for (const Case& c : kCases) {
    Disassembly d = disassembleSequence(c.words, c.frameLimit);
    // A format and screen count that give the case's frame limit.
    ImageFormat format = c.frameLimit % 16 == 0 ? Small : c.frameLimit % 4 == 0 ? Medium : Large;
    // The division has no remainder for the limits in the table: 8 becomes Medium with 2 screens,
    // 352 becomes Small with 22, and 0 becomes Small with none.
    auto screens = static_cast<std::uint8_t>(c.frameLimit / kImagesPerScreen[format]);
    auto compiled = compileLines(d.lines, format, screens);
    if (c.problems == 0) {
      // ASSERT leaves the test here, as the next line must not dereference an empty optional.
      ASSERT_TRUE(compiled) << c.name;
      EXPECT_EQ(*compiled, c.words) << c.name;
    } else {
      EXPECT_FALSE(compiled) << c.name << ": " << joined(d.lines);
    }
  }
}

TEST(Disassembler, ProblemsSayWhichWordAndWhy) {
  // Word 2 is a delay whose number, 0, is out of range, and word 4 closes a loop that was not
  // opened. A problem carries the index of its command word, so the delay is reported at 2 and not
  // at 3.
  Disassembly d = disassembleSequence(std::vector<SequenceWord>{0, 1, -3, 0, -2}, 4);
  ASSERT_EQ(d.problems.size(), 2u);
  EXPECT_EQ(d.problems[0].index, 2);
  EXPECT_EQ(d.problems[0].token, "?D0");
  EXPECT_NE(d.problems[0].text.find("outside 1 to 6500"), std::string::npos);
  EXPECT_EQ(d.problems[1].index, 4);
  EXPECT_EQ(d.problems[1].token, "?]");
}

TEST(Disassembler, FillsLinesUpTo72CharactersAndBreaksOnlyBetweenTokens) {
  std::vector<SequenceWord> words;
  // Frame numbers run from 1 to 352 and then from 1 again, giving tokens of one to three digits.
  // With blanks that is about 2190 characters, or some 30 full lines.
  for (int i = 0; i < 600; ++i) words.push_back(static_cast<SequenceWord>(i % 352));
  words.push_back(-3);
  words.push_back(6500);
  Disassembly d = disassembleSequence(words, 352);
  ASSERT_GT(d.lines.size(), 20u);
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const std::string& line = d.lines[i];
    EXPECT_LE(line.size(), kDisassemblyLineWidth);
    // empty() is tested first because front() and back() are undefined on an empty string.
    EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << i;
    EXPECT_EQ(line.find("  "), std::string::npos) << i;
    if (i + 1 < d.lines.size()) {
      // Greedy: the next line's first token would not have fitted here.
      std::string next = d.lines[i + 1].substr(0, d.lines[i + 1].find(' '));
      // Strictly greater, since exactly 72 still fits: a line of 68 characters followed by a
      // three-digit token should have taken it in.
      EXPECT_GT(line.size() + 1 + next.size(), kDisassemblyLineWidth) << i;
    }
  }
  // The last token must come out whole, with the D and its number on the same line.
  EXPECT_EQ(d.lines.back().substr(d.lines.back().rfind(' ') + 1), "D6500");
}

// A random script sequence section of sound tokens, on lines of random
// lengths; loops may span lines and the last may be left open.
std::vector<std::string> randomSection(std::mt19937& rng, int frames, int tokens) {
  // Starting with one empty line gives back() something to refer to from the first token on.
  std::vector<std::string> lines(1);
  bool loopOpen = false;
  // Yields 0 to n - 1. n must be above 0, or the remainder divides by zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int t = 0; t < tokens; ++t) {
    std::string token;
    switch (pick(8)) {
      // The token is built before loopOpen flips. Brackets therefore alternate, so loops do not
      // nest and no closing bracket stands alone.
      case 0: token = loopOpen ? "]" + std::to_string(1 + pick(65535)) : "["; loopOpen = !loopOpen; break;
      case 1: token = "D" + std::to_string(1 + pick(6500)); break;
      case 2: token = "E"; break;
      // Five picks in eight land here. Without screens no frame number would compile and pick(0)
      // would divide by zero, so E takes its place.
      default: token = frames > 0 ? std::to_string(1 + pick(frames)) : "E"; break;
    }
    if (!lines.back().empty()) lines.back() += std::string(1 + pick(2), ' ');
    lines.back() += token;
    if (pick(6) == 0) lines.emplace_back();
  }
  return lines;
}

TEST(Disassembler, CompilingTheDisassemblyGivesTheSameWords) {
  // The fixed seed repeats the same 400 rounds on each run, so a failing round number can be found
  // again.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 400; ++round) {
    auto format = static_cast<ImageFormat>(rng() % 3);
    // 0 to 22 screens; 0 is included so that sections without a frame number occur too.
    auto screens = static_cast<std::uint8_t>(rng() % 23);
    int frames = screens * kImagesPerScreen[format];
    auto section = randomSection(rng, frames, static_cast<int>(rng() % 120));
    auto words = compileLines(section, format, screens);
    ASSERT_TRUE(words) << "round " << round << ": " << joined(section);
    Disassembly d = disassembleSequence(*words, frames);
    EXPECT_TRUE(d.reproducible()) << "round " << round << ": " << joined(d.lines);
    auto again = compileLines(d.lines, format, screens);
    ASSERT_TRUE(again) << "round " << round << ": " << joined(d.lines);
    // Words are compared, not text, because the random line breaks and double blanks do not
    // survive disassembly.
    EXPECT_EQ(*again, *words) << "round " << round << ": " << joined(section);
  }
}

TEST(Disassembler, FullSequenceOf10000WordsRoundTrips) {
  std::vector<SequenceWord> words;
  words.push_back(-1);
  words.push_back(3);
  while (words.size() < 9999) words.push_back(static_cast<SequenceWord>(words.size() % 16));
  // The closing word is number 10000: two words open the loop and 9997 frames fill it.
  words.push_back(-2);
  Disassembly d = disassembleSequence(words, 16);
  auto again = compileLines(d.lines, Small, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, words);
}

// The example as the compiler writes it, read back and disassembled.
TEST(Disassembler, TheCompiledWalkExampleReadsBackAsItsScript) {
  dos::FakeDos dos;
  dos.addFile("WALK.KXS", compiler::testing::kWalkScript);
  dos.addFile("WALK1.SCI", compiler::testing::screenFile(1));
  dos.addFile("WALK2.SCI", compiler::testing::screenFile(2));
  auto state = compiler::testing::newState();
  // Set before compiling, since the name is expected in the header of the file that compileScript
  // writes.
  compiler::setAuthorName(*state, "Anna");
  ASSERT_EQ(compiler::compileScript(*state, dos, "WALK.KXS"), 0) << state->diagnostic.detail;
  auto bytes = dos.fileContent("WALK.KX");
  ASSERT_TRUE(bytes);
  KxReadResult read = parseKxFile({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  ASSERT_TRUE(read.file) << read.message;
  const KxFile& file = *read.file;
  EXPECT_EQ(file.header.format, Medium);
  EXPECT_EQ(decodeTextField(file.header.title), "Walking man");
  EXPECT_EQ(decodeTextField(file.header.author), "Anna");
  EXPECT_EQ(file.header.screenCount, 2);
  // Two words open the loop, eight are frames, one closes it, two make the delay and one is E.
  EXPECT_EQ(file.header.sequenceLength, 14);
  EXPECT_EQ(file.trailingBytes, 0u);
  std::string palette(file.palette.begin(), file.palette.end());
  EXPECT_EQ(palette, compiler::testing::paletteOf(compiler::testing::screenFile(1)));
  Disassembly d = disassembleSequence(file.sequence, frameLimit(file.header));
  EXPECT_EQ(joined(d.lines), "[ 1 2 3 4 5 6 7 8 ]10 D50 E");
}

}  // namespace
}  // namespace kinetor::kx
