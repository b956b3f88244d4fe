// The play sequence of a KX file turned back into the tokens of a script's
// sequence section: frame numbers from 1, "[", "]count", "Dnumber", "E",
// greedily filled into lines of at most 72 characters. Compiling the lines
// with the same frame limit gives the same words again.
//
// Words that no script can produce are never hidden and never turned into
// something that compiles to other words. Each is shown as a marker token
// beginning with "?", which the compiler rejects as an invalid token, so a
// pasted disassembly that holds one fails loudly:
//   ?353      a frame index beyond the frame limit (frame 353 of 352)
//   ?D0       a D word whose number is outside 1 to 6500; ?D when it has none
//   ?]0       the end of a loop whose count is 0
//   ?]        a loop-end word with no loop open
//   ?[5       a loop start while a loop is open, or one never closed whose
//             count word is not 0; ?[ when the count word is missing
//   ?0xFFFB   any other negative word
// A loop left open at the end with a count word of 0 is what the compiler
// writes for a script whose sequence ends inside a loop: it is shown as "["
// and noted in a comment line ("> ..."), which the compiler skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kx/kx_format.h"

namespace kinetor::kx {

inline constexpr std::size_t kDisassemblyLineWidth = 72;

struct SequenceRemark {
  int index = 0;       // the word's index in the sequence, from 0
  std::string token;   // the token shown for it
  std::string text;    // what is wrong, or odd, in a few words
};

struct Disassembly {
  std::vector<std::string> lines;            // tokens, then any comment lines
  std::vector<SequenceRemark> problems;      // words no script can produce
  std::vector<SequenceRemark> notes;         // producible but worth saying (open loop)
  bool reproducible() const { return problems.empty(); }
};

// `frameLimit` is the number of frames the file has (screens times images
// per screen); frame words from 0 to frameLimit - 1 are frames 1 to frameLimit.
Disassembly disassembleSequence(std::span<const SequenceWord> words, int frameLimit);

// The title line (without its line feed) that the compiler encodes into
// exactly this 20-byte field. Some fields have none: a title holding a
// carriage return, a line feed or a Ctrl-Z (which a script's text cannot
// carry), one beginning with ">" (a comment line), or bytes behind the
// field's zero byte that no title leaves there. Then `text` is the nearest
// line, with "?" for what cannot be written, and `problem` says why.
struct TitleLine {
  std::string text;
  std::string problem;  // empty when the line gives the field exactly
};
TitleLine disassembleTitle(std::span<const std::uint8_t> field);

}  // namespace kinetor::kx
