// The KX animation file, its script (.KXS) and the screen file (.SCI), as
// stored. The compiler, the reader, the grid and every exporter take their
// names, keywords, sizes and offsets from here.
//
//   KX file:
//     offset 0    the 47-byte head (fields below)
//     47          palette: bytes 10..777 of the first screen file (when N >= 1)
//     815         N screens: bytes 778..64777 of each screen file
//     815+64000N  the sequence words, little-endian, then the extra block
//   Screen file: 10 bytes never read, the palette, the pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kinetor::kx {

// The DOS extensions of a script and of the screen files it names.
inline constexpr std::string_view kScriptExtension = ".KXS";
inline constexpr std::string_view kScreenFileExtension = ".SCI";

enum ImageFormat : std::uint8_t { Large = 0, Medium = 1, Small = 2 };
// The keywords of a script's format line, in the order of ImageFormat.
inline constexpr std::string_view kFormatKeywords[3] = {"LARGE", "MEDIUM", "SMALL"};
// "LARGE", "MEDIUM", "SMALL", or "" for a byte that is no format.
constexpr std::string_view formatKeyword(std::uint8_t format) { return format <= Small ? kFormatKeywords[format] : ""; }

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

// The head's text fields (title, author) hold each character complemented,
// then a zero byte when the text is shorter than the field.
constexpr std::uint8_t encodeTextByte(char c) { return static_cast<std::uint8_t>(~static_cast<unsigned char>(c)); }
// The title is encoded in place, as the compiler has always done it: cut to
// 20 characters by a zero byte at position 20, then its bytes complemented
// one by one while the text, measured anew before each byte, goes on. A
// 0xFF byte becomes 0x00 and so ends the encoding there: the bytes behind it
// stay as they were. The buffer must hold at least 21 bytes; a shorter one
// is cut at its last byte.
void encodeText(std::span<char> text);
// A text field decoded: the complement of each byte up to the first zero
// byte of the field, or all 20.
std::string decodeTextField(std::span<const std::uint8_t> field);

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::uint32_t kPaletteSize = 768;
inline constexpr std::uint32_t kScreenSize = kScreenWidth * kScreenHeight;  // a byte a pixel

// Where the images of a screen stand: each format's images are of one size,
// laid out left to right, then top to bottom.
inline constexpr std::uint8_t kImagesPerScreen[3] = {1, 4, 16};
inline constexpr int kImageWidth[3] = {320, 160, 80};
inline constexpr int kImageHeight[3] = {200, 100, 50};

struct ImageRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

constexpr int imagesPerScreen(ImageFormat format) { return kImagesPerScreen[format]; }

constexpr ImageRect imageRect(ImageFormat format, int image) {
  const int width = kImageWidth[format];
  const int height = kImageHeight[format];
  const int perRow = kScreenWidth / width;
  return {image % perRow * width, image / perRow * height, width, height};
}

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
