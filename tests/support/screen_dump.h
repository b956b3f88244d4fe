// A readable text form of a TextScreen for golden tests: the 25 rows of
// glyphs (code page 437 as UTF-8, 0x00 as U+2400 so that it differs from a
// space), then the 25 rows of attributes, two hex digits per cell:
//
//   chars
//   <25 lines of 80 glyphs>
//   attrs
//   <25 lines of 160 hex digits>
//
// parseScreenDump reads it back, so a golden screen can live in a text file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/text_screen.h"

namespace kinetor::test {

std::string dumpScreen(const terminal::TextScreen& screen);
// Throws std::invalid_argument on a malformed dump. Glyph lines shorter than
// 80 (an editor trimmed their trailing blanks) are padded with spaces.
terminal::TextScreen parseScreenDump(std::string_view dump);

// One line per differing cell, at most maxCells of them, then the count;
// empty when the screens are equal.
std::string screenDifferences(const terminal::TextScreen& expected, const terminal::TextScreen& actual,
                              int maxCells = 20);
std::string dumpDifferences(std::string_view expectedDump, std::string_view actualDump, int maxCells = 20);

// For EXPECT_TRUE: fails with the differing cells and the actual dump.
::testing::AssertionResult screensEqual(const terminal::TextScreen& expected,
                                        const terminal::TextScreen& actual);
// Compares with the dump in the file at path; with KINETOR_UPDATE_GOLDEN=1 in
// the environment it writes the file instead.
::testing::AssertionResult matchesGoldenFile(const terminal::TextScreen& actual, const std::string& path);

// The character bytes of `length` cells from (col, row), as stored.
std::string screenText(const terminal::TextScreen& screen, int col, int row, int length);

}  // namespace kinetor::test
