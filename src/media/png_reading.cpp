#include "media/png_reading.h"

#include <optional>
#include <string_view>

namespace kinetor::media {
namespace {

constexpr std::size_t kSignatureSize = 8;

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

struct PaletteChunks {
  std::optional<std::uint32_t> colours;       // PLTE's entries
  std::optional<std::uint32_t> transparency;  // tRNS's entries, before IDAT
};

// The lengths of PLTE and tRNS as the chunks give them; the decoder has
// already checked the file's structure.
PaletteChunks paletteChunks(std::span<const std::uint8_t> bytes) {
  PaletteChunks chunks;
  std::size_t at = kSignatureSize;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(bytes, at);
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (type == "PLTE") chunks.colours = length / 3;
    if (type == "tRNS") chunks.transparency = length;
    if (type == "IDAT" || type == "IEND") break;
    if (length > bytes.size() - at - 8) break;
    at += 12 + static_cast<std::size_t>(length);
  }
  return chunks;
}

}  // namespace

std::string paletteFault(std::span<const std::uint8_t> bytes, const platform::PngImage& image) {
  if (!image.indexed) return {};
  const PaletteChunks chunks = paletteChunks(bytes);
  if (!chunks.colours) return {};
  const std::uint32_t colours = *chunks.colours;
  if (chunks.transparency && *chunks.transparency > colours) {
    return "its transparency (tRNS) has " + std::to_string(*chunks.transparency) + " entries for a palette of " +
           std::to_string(colours) + " colours: index " + std::to_string(colours) + " is beyond it";
  }
  for (std::size_t at = 0; at < image.pixels.size(); ++at) {
    if (image.pixels[at] < colours) continue;
    const std::size_t width = static_cast<std::size_t>(image.width > 0 ? image.width : 1);
    return "palette index " + std::to_string(image.pixels[at]) + " at (" + std::to_string(at % width) + ", " +
           std::to_string(at / width) + ") is beyond its palette of " + std::to_string(colours) + " colours";
  }
  return {};
}

platform::PngReadResult readCheckedPng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight) {
  platform::PngReadResult read = platform::readPngBytes(bytes, maxWidth, maxHeight);
  if (!read.image) return read;
  std::string fault = paletteFault(bytes, *read.image);
  if (!fault.empty()) {
    read.image.reset();
    read.error = std::move(fault);
  }
  return read;
}

}  // namespace kinetor::media
