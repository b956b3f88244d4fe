// PNG files built byte by byte, of any colour type and bit depth, with a
// tRNS chunk when asked: the image data in stored (uncompressed) deflate
// blocks, so no library stands between a test and the bytes it reads.
//
//   PngBytes png{.width = 2, .height = 1, .colourType = 2, .bitDepth = 8};
//   png.rows = {{255, 0, 0, 0, 0, 255}};   // each row's bytes as the file holds them
//   std::string file = png.bytes();
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kinetor::test {

struct PngBytes {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int colourType = 0;  // 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA
  int bitDepth = 8;
  std::vector<std::vector<std::uint8_t>> rows;  // without the filter byte
  std::vector<std::uint8_t> palette;            // PLTE, 3 bytes a colour
  std::vector<std::uint8_t> transparency;       // tRNS as stored; empty: none

  std::string bytes() const {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string head;
    put32(head, width);
    put32(head, height);
    head += static_cast<char>(bitDepth);
    head += static_cast<char>(colourType);
    head += std::string(3, '\0');
    chunk(out, "IHDR", head);
    if (!palette.empty()) chunk(out, "PLTE", std::string(palette.begin(), palette.end()));
    if (!transparency.empty()) chunk(out, "tRNS", std::string(transparency.begin(), transparency.end()));
    std::string raw;
    for (const auto& row : rows) {
      raw += '\0';
      raw.append(row.begin(), row.end());
    }
    // zlib: a head, stored blocks of at most 65535 bytes, the Adler-32.
    std::string data = "\x78\x01";
    for (std::size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
      const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
      data += static_cast<char>(at + length >= raw.size() ? 1 : 0);
      data += static_cast<char>(length & 0xFF);
      data += static_cast<char>(length >> 8);
      data += static_cast<char>(~length & 0xFF);
      data += static_cast<char>((~length >> 8) & 0xFF);
      data += raw.substr(at, length);
    }
    std::uint32_t a = 1, b = 0;
    for (char c : raw) {
      a = (a + static_cast<std::uint8_t>(c)) % 65521;
      b = (b + a) % 65521;
    }
    put32(data, (b << 16) | a);
    chunk(out, "IDAT", data);
    chunk(out, "IEND", "");
    return out;
  }

 private:
  static void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  }
  static void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : body) {
      crc ^= static_cast<std::uint8_t>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(out, ~crc);
  }
};

}  // namespace kinetor::test
