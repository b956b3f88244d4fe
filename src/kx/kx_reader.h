// Reading a KX animation file (and a screen file) back into memory. Pure: the
// caller hands over bytes or a stream. Every size the head announces is
// checked against its limits and against the data actually there before
// anything is allocated, so a hostile head never costs more than the file.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kx/byte_source.h"
#include "kx/kx_format.h"

namespace kinetor::kx {

// The 47-byte head, field by field, as stored (the texts still complemented).
struct KxHeader {
  std::uint8_t firstByte = 0;
  std::uint8_t format = 0;
  std::array<std::uint8_t, kTextFieldSize> title{};
  std::array<std::uint8_t, kTextFieldSize> author{};
  std::uint8_t screenCount = 0;
  std::uint16_t sequenceLength = 0;
  std::uint16_t extraLength = 0;
};

// Why a file cannot be taken as a KX file, most fundamental first.
enum class KxFault : std::uint8_t {
  None,
  ShortHead,        // fewer than 47 bytes
  BadFirstByte,     // not 2
  BadFormat,        // not 0, 1 or 2
  TooManyScreens,   // beyond 22
  SequenceTooLong,  // beyond 10000 words
  Truncated,        // fewer bytes than the head announces
  ReadError,        // the stream failed other than by ending
};

struct KxFile {
  KxHeader header;
  std::vector<std::uint8_t> palette;  // 768 bytes, or none when there is no screen
  std::vector<std::uint8_t> screens;  // 64000 bytes per screen, in order
  std::vector<SequenceWord> sequence;
  std::vector<std::uint8_t> extra;    // the extra block, normally empty
  std::uint64_t fileSize = 0;
  std::uint64_t trailingBytes = 0;    // bytes behind everything the head announces

  std::span<const std::uint8_t> screen(int index) const {
    return std::span(screens).subspan(static_cast<std::size_t>(index) * kScreenSize, kScreenSize);
  }
};

struct KxReadResult {
  std::optional<KxFile> file;
  std::optional<KxHeader> header;  // whenever 47 bytes could be read
  KxFault fault = KxFault::None;
  std::string message;  // one line, no file name, empty when sound
};

// The head's fields from its 47 bytes; nothing checked.
KxHeader decodeKxHeader(std::span<const std::uint8_t, kKxHeaderSize> bytes);
// The file length the head announces: head, palette and screens when there is
// at least one screen, the sequence, the extra block.
std::uint64_t announcedKxSize(const KxHeader& header);
// The first fault of the head's own fields (first byte, format, screen count,
// sequence length), then of the file's size against the announced one, with
// its one-line explanation. Trailing bytes are not a fault here.
KxFault checkKxHeader(const KxHeader& header, std::uint64_t fileSize, std::string* message);

// The frames a sequence of this head may name: screens times images per screen.
int frameLimit(const KxHeader& header);

KxReadResult parseKxFile(std::span<const std::uint8_t> bytes);

// What to read of a KX file: all of it, or the head and the sequence (and
// the extra block) with the palette and the screens passed over, by seeking
// where the source can.
enum class KxParts : std::uint8_t { Whole, HeadAndSequence };

// Reads a KX file from a source positioned at its start. Where the source
// knows its size, a truncated file is found from the head alone and nothing
// grows; from a pipe the body grows only as the bytes arrive, so a head that
// lies about the size costs no more memory than the bytes really there.
KxReadResult readKxFile(ByteSource& in, KxParts parts = KxParts::Whole);
// The same from a stream (a file stream seeks, any other is read through).
KxReadResult readKxFile(std::istream& in);

// A screen file: its palette and pixels (the head and anything behind the
// pixels are ignored, as the compiler ignores them).
struct ScreenFile {
  std::vector<std::uint8_t> palette;  // 768 bytes
  std::vector<std::uint8_t> pixels;   // 64000 bytes
  std::uint64_t fileSize = 0;
};
struct ScreenReadResult {
  std::optional<ScreenFile> file;
  std::string message;
};
ScreenReadResult parseScreenFile(std::span<const std::uint8_t> bytes);
ScreenReadResult readScreenFile(ByteSource& in);
ScreenReadResult readScreenFile(std::istream& in);

// The palette as 8-bit RGB: when every byte is at most 63 the bytes are the
// VGA DAC's 6-bit values and are scaled (v * 255 / 63, rounded), else they are
// taken as they are.
std::array<std::uint8_t, kPaletteSize> paletteToRgb8(std::span<const std::uint8_t> palette);

}  // namespace kinetor::kx
