// GIFs built byte by byte for tests: a global table of 4 colours, a loop
// block when asked, and per block its graphic control, place, local table of
// 2 colours and rows, interlaced when asked. LZW codes stay 9 bits wide by a
// clear code every 254 indices, so no encoder is needed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kinetor::test {

struct GifBlockSpec {
  int x, y, width, height;
  std::vector<std::uint8_t> indices;  // row by row
  std::vector<std::uint8_t> localTable;
  int transparent = -1;
  int disposal = 1;
  int delay = 0;
  bool interlaced = false;
};

inline void putWord(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// Codes of 8-bit indices stay 9 bits wide with a clear code every 254.
inline void putImageData(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& indices) {
  std::vector<int> codes{256};
  for (std::size_t n = 0; n < indices.size(); ++n) {
    if (n && n % 254 == 0) codes.push_back(256);
    codes.push_back(indices[n]);
  }
  codes.push_back(257);
  std::vector<std::uint8_t> data;
  std::uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits |= static_cast<std::uint32_t>(code) << count;
    for (count += 9; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  }
  if (count) data.push_back(static_cast<std::uint8_t>(bits));
  out.push_back(8);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
}

// A table of 4 colours given as 12 bytes; `loop` adds the NETSCAPE2.0 block.
inline std::vector<std::uint8_t> gifBytes(int width, int height, const std::vector<std::uint8_t>& global,
                                          std::optional<int> loop, const std::vector<GifBlockSpec>& blocks) {
  std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
  putWord(out, width);
  putWord(out, height);
  out.insert(out.end(), {0xF1, 0, 0});
  out.insert(out.end(), global.begin(), global.end());
  if (loop) {
    const char* netscape = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 11});
    out.insert(out.end(), netscape, netscape + 11);
    out.insert(out.end(), {3, 1});
    putWord(out, *loop);
    out.push_back(0);
  }
  for (const GifBlockSpec& b : blocks) {
    out.insert(out.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(b.disposal << 2 | (b.transparent >= 0 ? 1 : 0))});
    putWord(out, b.delay);
    out.insert(out.end(), {static_cast<std::uint8_t>(b.transparent >= 0 ? b.transparent : 0), 0, 0x2C});
    putWord(out, b.x);
    putWord(out, b.y);
    putWord(out, b.width);
    putWord(out, b.height);
    out.push_back(static_cast<std::uint8_t>((b.localTable.empty() ? 0 : 0x80 | 0) | (b.interlaced ? 0x40 : 0)));
    // A local table of two colours (size field 0).
    out.insert(out.end(), b.localTable.begin(), b.localTable.end());
    std::vector<std::uint8_t> rows;
    if (b.interlaced) {
      for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
        for (int y = start; y < b.height; y += step) {
          rows.insert(rows.end(), b.indices.begin() + y * b.width, b.indices.begin() + (y + 1) * b.width);
        }
      }
    } else {
      rows = b.indices;
    }
    putImageData(out, rows);
  }
  out.push_back(';');
  return out;
}

}  // namespace kinetor::test
