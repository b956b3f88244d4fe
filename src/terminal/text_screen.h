// The 80x25 colour text screen: 4000 bytes, row after row, each cell a code
// page 437 character byte followed by its attribute byte. The bytes are the
// truth; a backend only shows them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kinetor::terminal {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kScreenBytes = kColumns * kRows * 2;

enum class CellPlane : std::uint8_t { Character = 0, Attribute = 1 };
enum class CursorShape : std::uint8_t { Hidden = 0, Normal = 1 };

// Attributes in use: background in bits 4-6, foreground in bits 0-3.
inline constexpr std::uint8_t kAttrExit = 0x07;        // light grey on black
inline constexpr std::uint8_t kAttrBackground = 0x17;  // light grey on blue
inline constexpr std::uint8_t kAttrShadow = 0x18;      // dark grey on blue
inline constexpr std::uint8_t kAttrKeyBand = 0x1E;     // yellow on blue
inline constexpr std::uint8_t kAttrHighlight = 0x4F;   // white on red
inline constexpr std::uint8_t kAttrBox = 0x70;         // black on light grey
inline constexpr std::uint8_t kAttrStatusBox = 0x74;   // red on light grey

struct TextScreen {
  std::array<std::uint8_t, kScreenBytes> bytes{};

  // 1-based (column, row).
  static constexpr int offset(int col, int row) { return (row - 1) * 160 + (col - 1) * 2; }
  std::uint8_t character(int col, int row) const { return bytes[offset(col, row)]; }
  std::uint8_t attribute(int col, int row) const { return bytes[offset(col, row) + 1]; }
  bool operator==(const TextScreen&) const = default;
};

// Writes value into the chosen byte of every cell of the rectangle, both
// corners included; an inverted rectangle writes nothing.
void fillCells(TextScreen& screen, int col1, int row1, int col2, int row2, std::uint8_t value,
               CellPlane plane);
// Writes the text's bytes (up to a zero byte) into the character bytes from
// (col, row) on; attributes stay.
void putText(TextScreen& screen, int col, int row, std::string_view text);

}  // namespace kinetor::terminal
