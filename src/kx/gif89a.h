// GIF89a as stored: the few fixed blocks around LZW codes, written by the
// program itself where the host has no encoder that writes them all (a
// graphic control for each frame, one global palette, the loop block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kinetor::kx {

inline constexpr std::uint8_t kGifTrailer = 0x3B;

// Whether `bytes` of RGB are a palette a GIF holds: 2, 4, 8, ... 256 colours.
bool isGifPaletteSize(std::size_t bytes);

// The signature, the screen descriptor with the global palette (`rgb`, of a
// size isGifPaletteSize takes) and, with `loopForever`, the NETSCAPE2.0
// block with a count of 0.
std::vector<std::uint8_t> gifHead(int width, int height, std::span<const std::uint8_t> rgb, bool loopForever);

// A frame's graphic-control block: left in place when the next is drawn,
// `transparent` (or -1 for none), `delay` in hundredths of a second.
void encodeGifControl(int transparent, std::uint16_t delay, std::vector<std::uint8_t>& out);

// A frame's image descriptor (no local palette) and its pixels compressed
// for a palette of `colours`.
void encodeGifImage(int x, int y, int width, int height, std::span<const std::uint8_t> pixels, int colours,
                    std::vector<std::uint8_t>& out);

}  // namespace kinetor::kx
