// Writes the KX animation file from the CompilerState and the screen files.
//
//   offset 0    2, format, title[20], author[20], screen count (1 byte),
//               sequence length (2), extra-data length 0 (2)   -- 47 bytes
//   47          palette: bytes 10..777 of the first screen file (when N >= 1)
//   815         N screens: bytes 778..64777 of each screen file
//   815+64000N  the sequence words, little-endian
#pragma once

#include <cstdint>

#include "compiler/compiler.h"
#include "dos/dos_services.h"
#include "dos/message_code.h"

namespace kinetor::compiler {

inline constexpr std::uint8_t kKxFirstByte = 2;
inline constexpr std::uint32_t kKxHeaderSize = 47;
inline constexpr std::uint32_t kPaletteSize = 768;
inline constexpr std::uint32_t kScreenSize = 64000;  // 320 x 200, a byte a pixel
// Where a screen file's parts stand; its first 10 bytes are never read.
inline constexpr std::uint32_t kScreenFilePaletteOffset = 10;
inline constexpr std::uint32_t kScreenFilePixelOffset = kScreenFilePaletteOffset + kPaletteSize;
inline constexpr std::uint32_t kScreenFileMinimumSize = kScreenFilePixelOffset + kScreenSize;  // 64778

// The length of the KX file written for these counts.
constexpr std::uint32_t kxFileSize(std::uint32_t screenCount, std::uint32_t sequenceLength) {
  return kKxHeaderSize + (screenCount ? kPaletteSize + kScreenSize * screenCount : 0) +
         2 * sequenceLength;
}

// Encodes state.title in place (it stays encoded) and writes state.outputName
// as a whole new file: 0, or 1 (no screen buffer), 2 (cannot be created),
// 3 (a write fell short), 4 (a screen file cannot be opened, positioned or
// read in full). On every failure the KX file that stood there before is left
// as it was and nothing new stays behind; state.diagnostic says what failed.
MessageCode writeKxFile(CompilerState& state, dos::DosServices& dos);

}  // namespace kinetor::compiler
