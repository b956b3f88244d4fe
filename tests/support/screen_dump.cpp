#include "support/screen_dump.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/cp437.h"

namespace kinetor::test {

using terminal::kColumns;
using terminal::kRows;
using terminal::TextScreen;

namespace {

// Has to match the 0x2400 test in parseScreenDump, or a dumped zero byte would not read back as
// zero.
constexpr std::string_view kNulGlyph = "\u2400";
constexpr std::string_view kCharsHeader = "chars";
constexpr std::string_view kAttrsHeader = "attrs";

std::string glyph(std::uint8_t code) {
  if (code == 0) return std::string(kNulGlyph);
  return std::string(cp437ToUtf8(code));
}

// The views point into text, so its buffer must outlive them. A final newline adds no empty line:
// "a\nb\n" and "a\nb" both give two lines. Empty lines in between are kept, which lets a fully
// trimmed blank row still hold its place.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Accepts dumps saved with CRLF; a leftover '\r' would break the header comparison and the
    // 160-digit check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Decodes sequences of one to three bytes; a lead byte of a four-byte sequence is rejected as bad
// UTF-8. For example E2 82 AC starts with 0x2, becomes 0x82 after the second byte and 0x20AC after
// the third. lineNumber is used only in the error text.
std::vector<char32_t> decodeUtf8(std::string_view line, int lineNumber) {
  std::vector<char32_t> points;
  std::size_t i = 0;
  while (i < line.size()) {
    const auto lead = static_cast<unsigned char>(line[i]);
    int extra = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      point = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      point = lead & 0x0F;
      extra = 2;
    } else {
      throw std::invalid_argument("bad UTF-8 in dump line " + std::to_string(lineNumber));
    }
    // The last continuation byte sits at i + extra, so that index has to be inside the line before
    // the loop below reads it.
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= line.size()) {
      throw std::invalid_argument("truncated UTF-8 in dump line " + std::to_string(lineNumber));
    }
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        throw std::invalid_argument("bad UTF-8 in dump line " + std::to_string(lineNumber));
      }
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += 1 + static_cast<std::size_t>(extra);
  }
  return points;
}

// Returns -1 for anything that is not a hex digit, which the caller tests before combining two
// digits.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexByte(std::uint8_t value) {
  // Two digits and the terminating zero that snprintf writes.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string describeCell(const TextScreen& screen, int col, int row) {
  const std::uint8_t code = screen.character(col, row);
  return "'" + glyph(code) + "' 0x" + hexByte(code) + " attr " + hexByte(screen.attribute(col, row));
}

}  // namespace

std::string dumpScreen(const TextScreen& screen) {
  // Each row ends with a newline, the last one too, so the result splits into exactly 52 lines.
  std::string out;
  out += kCharsHeader;
  out += '\n';
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) out += glyph(screen.character(col, row));
    out += '\n';
  }
  out += kAttrsHeader;
  out += '\n';
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) out += hexByte(screen.attribute(col, row));
    out += '\n';
  }
  return out;
}

TextScreen parseScreenDump(std::string_view dump) {
  const std::vector<std::string_view> lines = splitLines(dump);
  if (lines.size() < 2 * kRows + 2 || lines[0] != kCharsHeader || lines[kRows + 1] != kAttrsHeader) {
    throw std::invalid_argument("not a screen dump: expected 'chars', 25 lines, 'attrs', 25 lines");
  }
  TextScreen screen;
  for (int row = 1; row <= kRows; ++row) {
    const std::vector<char32_t> points = decodeUtf8(lines[static_cast<std::size_t>(row)], row + 1);
    // Counts code points rather than bytes, as one glyph may take up to three bytes.
    if (points.size() > static_cast<std::size_t>(kColumns)) {
      throw std::invalid_argument("dump row " + std::to_string(row) + " has more than 80 glyphs");
    }
    for (int col = 1; col <= kColumns; ++col) {
      // Stays a space for columns beyond the end of a trimmed line.
      std::uint8_t code = ' ';
      if (static_cast<std::size_t>(col) <= points.size()) {
        const char32_t point = points[static_cast<std::size_t>(col - 1)];
        // Tested before the code page lookup, because this symbol stands for byte 0 in a dump and
        // is not looked up as a glyph.
        if (point == 0x2400) {
          code = 0;
        } else if (const auto found = cp437FromUnicode(point)) {
          code = *found;
        } else {
          throw std::invalid_argument("dump row " + std::to_string(row) + " column " + std::to_string(col) +
                                      ": not a code page 437 glyph");
        }
      }
      screen.bytes[static_cast<std::size_t>(TextScreen::offset(col, row))] = code;
    }
    const std::string_view attrs = lines[static_cast<std::size_t>(kRows + 1 + row)];
    // Unlike glyph rows, attribute rows are not padded: a short or long one is an error, which
    // also keeps the indexing below in range.
    if (attrs.size() != static_cast<std::size_t>(2 * kColumns)) {
      throw std::invalid_argument("attribute row " + std::to_string(row) + " needs 160 hex digits");
    }
    for (int col = 1; col <= kColumns; ++col) {
      // Column 1 uses digits 0 and 1, column 80 digits 158 and 159. "4F" gives 4 * 16 + 15 = 0x4F,
      // stored in the byte after the cell's character.
      const int high = hexValue(attrs[static_cast<std::size_t>(2 * (col - 1))]);
      const int low = hexValue(attrs[static_cast<std::size_t>(2 * (col - 1) + 1)]);
      if (high < 0 || low < 0) {
        throw std::invalid_argument("attribute row " + std::to_string(row) + ": bad hex digit");
      }
      screen.bytes[static_cast<std::size_t>(TextScreen::offset(col, row) + 1)] =
          static_cast<std::uint8_t>(high * 16 + low);
    }
  }
  return screen;
}

std::string screenDifferences(const TextScreen& expected, const TextScreen& actual, int maxCells) {
  std::string out;
  int count = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (expected.character(col, row) == actual.character(col, row) &&
          expected.attribute(col, row) == actual.attribute(col, row)) {
        continue;
      }
      // Counting goes on past maxCells, so the last line gives the full total even when the list
      // of cells is cut off.
      if (++count <= maxCells) {
        out += "(" + std::to_string(col) + "," + std::to_string(row) + "): expected " +
               describeCell(expected, col, row) + ", actual " + describeCell(actual, col, row) + "\n";
      }
    }
  }
  // Written for any difference, even with maxCells 0, so an empty result means equal screens;
  // screensEqual relies on that.
  if (count > 0) out += std::to_string(count) + " cells differ\n";
  return out;
}

std::string dumpDifferences(std::string_view expectedDump, std::string_view actualDump, int maxCells) {
  return screenDifferences(parseScreenDump(expectedDump), parseScreenDump(actualDump), maxCells);
}

::testing::AssertionResult screensEqual(const TextScreen& expected, const TextScreen& actual) {
  const std::string differences = screenDifferences(expected, actual);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << "actual screen:\n" << dumpScreen(actual);
}

::testing::AssertionResult matchesGoldenFile(const TextScreen& actual, const std::string& path) {
  const char* update = std::getenv("KINETOR_UPDATE_GOLDEN");
  // Only the exact value "1" switches to writing. In that mode the old content is replaced without
  // being compared.
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream file(path, std::ios::binary);
    file << dumpScreen(actual);
    if (!file) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return ::testing::AssertionFailure() << "no golden file " << path
                                         << " (KINETOR_UPDATE_GOLDEN=1 writes it); actual screen:\n"
                                         << dumpScreen(actual);
  }
  std::ostringstream text;
  text << file.rdbuf();
  TextScreen expected;
  try {
    // A malformed golden file becomes a test failure naming the path, instead of an exception that
    // leaves the test.
    expected = parseScreenDump(text.str());
  } catch (const std::invalid_argument& error) {
    return ::testing::AssertionFailure() << path << ": " << error.what();
  }
  return screensEqual(expected, actual);
}

std::string screenText(const TextScreen& screen, int col, int row, int length) {
  std::string text;
  // Gives one raw byte per cell, not UTF-8, and stays on the given row; a length of 0 gives an
  // empty string.
  for (int c = col; c < col + length; ++c) text += static_cast<char>(screen.character(c, row));
  return text;
}

}  // namespace kinetor::test
