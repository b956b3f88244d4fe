// Generated fixtures for the compiler tests: screen files from a seed, the
// example WALK script, a fresh compiler record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/compiler.h"
#include "compiler/kx_writer.h"

namespace kinetor::compiler::testing {

// A screen file whose every byte depends on its position and the seed, so
// that palettes, pixels and heads of different seeds all differ.
inline std::string screenFile(std::uint8_t seed, std::size_t size = kx::kScreenFileMinimumSize) {
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    bytes[at] = static_cast<char>((at * 31 + (at >> 8) * 7 + seed * 101u) & 0xFF);
  }
  return bytes;
}

inline std::string paletteOf(const std::string& screenFileBytes) {
  return screenFileBytes.substr(kx::kScreenFilePaletteOffset, kx::kPaletteSize);
}
inline std::string pixelsOf(const std::string& screenFileBytes) {
  return screenFileBytes.substr(kx::kScreenFilePixelOffset, kx::kScreenSize);
}

inline const std::string kWalkScript =
    "> walking, two screens\n"
    "Walking man\n"
    "MEDIUM\n"
    "WALK1\n"
    "WALK2\n"
    ".\n"
    "[ 1 2 3 4 5 6 7 8 ]10\n"
    "D50 E\n"
    ".\n";

// The record is 26 kB or more: keep it off the stack.
inline std::unique_ptr<CompilerState> newState() { return std::make_unique<CompilerState>(); }

}  // namespace kinetor::compiler::testing
