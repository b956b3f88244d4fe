// Builds the bytes of a KX file (or a screen file) by hand, field by field,
// so a test can make a sound file and then break exactly one thing in it.
//
//   KxFixture kx;                     // MEDIUM, 2 screens, "Walking man"
//   kx.sequence = {-1, 10, 0, 1, -2};
//   kx.sequenceLengthField = 10001;   // the head lies
//   std::string bytes = kx.bytes();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinetor::test {

// Pixel of screen `screen` at (x, y): a pattern that differs per screen,
// per row and per column, so a shifted or swapped screen shows.
inline std::uint8_t fixturePixel(int screen, int x, int y) {
  return static_cast<std::uint8_t>(x + 3 * y + 17 * screen);
}

// A 6-bit palette unless `eightBit`: colour i is (i % 64, (i * 5) % 64, 63 - i % 64).
inline std::vector<std::uint8_t> fixturePalette(bool eightBit = false) {
  std::vector<std::uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(i % 64);
    palette[3 * i + 1] = static_cast<std::uint8_t>((i * 5) % 64);
    palette[3 * i + 2] = static_cast<std::uint8_t>(63 - i % 64);
  }
  if (eightBit) palette[767] = 200;
  return palette;
}

inline std::string fixtureScreen(int screen) {
  std::string pixels(64000, '\0');
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<char>(fixturePixel(screen, x, y));
  }
  return pixels;
}

// A 20-byte text field: each byte complemented, then zeros.
inline std::string encodedField(const std::string& text) {
  std::string field(20, '\0');
  for (std::size_t i = 0; i < text.size() && i < 20; ++i) field[i] = static_cast<char>(~text[i]);
  return field;
}

struct KxFixture {
  std::uint8_t firstByte = 2;
  std::uint8_t format = 1;  // MEDIUM
  std::string titleField = encodedField("Walking man");
  std::string authorField = encodedField("Anna");
  std::uint8_t screenCount = 2;
  std::vector<std::int16_t> sequence = {-1, 10, 0, 1, 2, 3, 4, 5, 6, 7, -2, -3, 50, -4};
  std::vector<std::uint8_t> palette = fixturePalette();
  std::string extra;
  // When set, the screens' 64000-byte pixel blocks, in place of fixtureScreen(s).
  std::vector<std::string> screenPixels;
  // Head fields that, when set, differ from what the body holds.
  std::optional<std::uint16_t> sequenceLengthField;
  std::optional<std::uint16_t> extraLengthField;

  std::string head() const {
    std::string out;
    out += static_cast<char>(firstByte);
    out += static_cast<char>(format);
    out += titleField.substr(0, 20);
    out += authorField.substr(0, 20);
    out += static_cast<char>(screenCount);
    auto put16 = [&](std::uint16_t v) {
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>(v >> 8);
    };
    put16(sequenceLengthField.value_or(static_cast<std::uint16_t>(sequence.size())));
    put16(extraLengthField.value_or(static_cast<std::uint16_t>(extra.size())));
    return out;
  }

  std::string bytes() const {
    std::string out = head();
    if (screenCount > 0) {
      out.append(palette.begin(), palette.end());
      for (int s = 0; s < screenCount; ++s) out += s < static_cast<int>(screenPixels.size()) ? screenPixels[s] : fixtureScreen(s);
    }
    for (std::int16_t word : sequence) {
      auto v = static_cast<std::uint16_t>(word);
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>(v >> 8);
    }
    out += extra;
    return out;
  }
};

// A screen file: 10 head bytes, the palette, screen `screen`'s pixels, and
// `tail` bytes behind them.
inline std::string screenFileBytes(const std::vector<std::uint8_t>& palette, int screen,
                                   const std::string& head = std::string(10, '\0'), std::size_t tail = 0) {
  std::string out = head.substr(0, 10);
  out.resize(10, '\0');
  out.append(palette.begin(), palette.end());
  out += fixtureScreen(screen);
  out.append(tail, 'x');
  return out;
}

}  // namespace kinetor::test
