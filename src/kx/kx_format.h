// The KX animation file and the screen file (.SCI), as stored. The writer,
// the reader and every exporter take their sizes and offsets from here.
//
//   KX file:
//     offset 0    the 47-byte head (fields below)
//     47          palette: bytes 10..777 of the first screen file (when N >= 1)
//     815         N screens: bytes 778..64777 of each screen file
//     815+64000N  the sequence words, little-endian, then the extra block
//   Screen file: 10 bytes never read, the palette, the pixels.
#pragma once

#include <cstdint>

namespace kinetor::kx {

enum ImageFormat : std::uint8_t { Large = 0, Medium = 1, Small = 2 };
inline constexpr std::uint8_t kImagesPerScreen[3] = {1, 4, 16};

using SequenceWord = std::int16_t;
inline constexpr int kMaxSequenceWords = 10000;
inline constexpr int kMaxScreens = 22;
inline constexpr int kTextFieldSize = 20;

// The words that are not frame numbers.
inline constexpr SequenceWord kLoopStartWord = -1;  // 0xFFFF, then the count word
inline constexpr SequenceWord kLoopEndWord = -2;    // 0xFFFE
inline constexpr SequenceWord kDelayWord = -3;      // 0xFFFD, then the delay
inline constexpr SequenceWord kEndWord = -4;        // 0xFFFC

// The head, field by field.
inline constexpr std::uint8_t kKxFirstByte = 2;
inline constexpr std::uint32_t kHeadFirstByteOffset = 0;
inline constexpr std::uint32_t kHeadFormatOffset = 1;
inline constexpr std::uint32_t kHeadTitleOffset = 2;
inline constexpr std::uint32_t kHeadAuthorOffset = kHeadTitleOffset + kTextFieldSize;          // 22
inline constexpr std::uint32_t kHeadScreenCountOffset = kHeadAuthorOffset + kTextFieldSize;    // 42
inline constexpr std::uint32_t kHeadSequenceLengthOffset = kHeadScreenCountOffset + 1;         // 43
inline constexpr std::uint32_t kHeadExtraLengthOffset = kHeadSequenceLengthOffset + 2;         // 45
inline constexpr std::uint32_t kKxHeaderSize = kHeadExtraLengthOffset + 2;                     // 47
static_assert(kKxHeaderSize == 47);

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::uint32_t kPaletteSize = 768;
inline constexpr std::uint32_t kScreenSize = kScreenWidth * kScreenHeight;  // a byte a pixel

// Where a screen file's parts stand; its first 10 bytes are never read.
inline constexpr std::uint32_t kScreenFilePaletteOffset = 10;
inline constexpr std::uint32_t kScreenFilePixelOffset = kScreenFilePaletteOffset + kPaletteSize;
inline constexpr std::uint32_t kScreenFileMinimumSize = kScreenFilePixelOffset + kScreenSize;  // 64778

// The length of the KX file written for these counts.
constexpr std::uint32_t kxFileSize(std::uint32_t screenCount, std::uint32_t sequenceLength) {
  return kKxHeaderSize + (screenCount ? kPaletteSize + kScreenSize * screenCount : 0) +
         2 * sequenceLength;
}

}  // namespace kinetor::kx
