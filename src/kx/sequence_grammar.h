// The play sequence's token language in one place: what each token looks
// like, its bounds and the words it stands for. The sequence compiler reads
// tokens by these rules; a disassembler writes them back with the *Token
// helpers below, and their text compiles to the same words again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/kx_format.h"

namespace kinetor::kx {

// Only the blank separates tokens; CR and LF inside a run are dropped.
inline constexpr char kTokenSeparator = ' ';

// Line marks, checked on a line's first character in every section.
inline constexpr char kCommentMark = '>';
inline constexpr char kEndLineMark = '.';

// Command tokens, matched on their first character, case-sensitive.
inline constexpr char kDelayLetter = 'D';      // D<m>: kDelayWord, then m
inline constexpr char kEndLetter = 'E';        // E alone: kEndWord
inline constexpr char kLoopStartLetter = '[';  // [ alone: kLoopStartWord, then the count word
inline constexpr char kLoopEndLetter = ']';    // ]<c>: kLoopEndWord; c fills the count word

inline constexpr std::uint16_t kMinDelay = 1;
inline constexpr std::uint16_t kMaxDelay = 6500;

// Words a loop's marks append to the sequence (the others append theirs as
// one list, counted where they are written).
inline constexpr int kLoopStartWords = 2;
inline constexpr int kLoopEndWords = 1;

// Frame numbers run from 1 to this; the word stored is the number less 1.
// 0 when the image list is empty (or the format is out of range).
std::uint16_t frameLimit(ImageFormat format, std::uint8_t screenCount);

// Token text that compiles back to the given words. Numbers are written in
// decimal as unsigned 16-bit values: "]65535" gives the count word 0xFFFF.
std::string frameToken(std::uint16_t frameIndex);  // 0 -> "1"
std::string delayToken(std::uint16_t delay);       // 50 -> "D50"
std::string loopEndToken(std::uint16_t count);     // 10 -> "]10"
inline constexpr std::string_view kEndToken = "E";
inline constexpr std::string_view kLoopStartToken = "[";

}  // namespace kinetor::kx
