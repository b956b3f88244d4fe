/*
 * Reads a PNG's own chunks around a decoder that supplies raw samples, and builds either an
 * indexed image or 8-bit RGBA. The reader checks signature, head, size limit and bit depth first,
 * so a bad file is refused before the decoder runs. The head chunks are then gathered, the samples
 * decoded and counted, and the image built from both. A last pass looks for indices outside the
 * palette. Each failure returns with a one-line error and no image set.
 */
#include "media/png_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace kinetor::media {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kSignatureSize = 8;

const char* const kCutShort = "is cut short: it ends before its image does";

// The caller must make sure four bytes exist from `at`, as nothing is checked here. The casts come
// before the shifts because a byte promotes to a signed int, which a top byte of 0x89 shifted by
// 24 would overflow.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The chunks before the image data that shape its colours, as stored.
struct HeadChunks {
  // A view into the file's bytes, as is the transparency, so those bytes must outlive this struct.
  std::span<const std::uint8_t> palette;  // PLTE's bytes
  std::optional<std::span<const std::uint8_t>> transparency;  // tRNS's bytes
  // Kept apart from `palette`, which is also empty when a PLTE is there but holds less than one
  // whole colour.
  bool hasPalette = false;
};

HeadChunks headChunks(std::span<const std::uint8_t> bytes) {
  HeadChunks chunks;
  std::size_t at = kSignatureSize;
  // Eight bytes are a chunk's length and type. The condition also keeps the subtraction below from
  // wrapping round.
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(bytes, at);
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (type == "IDAT" || type == "IEND") break;
    // A chunk that claims more than the file holds ends the search, and what was found before it
    // still counts.
    if (length > bytes.size() - at - 8) break;
    const std::span<const std::uint8_t> data = bytes.subspan(at + 8, length);
    if (type == "PLTE") {
      // Rounded down to whole RGB triples: a length of 10 keeps 9 bytes, three colours.
      chunks.palette = data.first(length / 3 * 3);
      chunks.hasPalette = true;
    }
    if (type == "tRNS") chunks.transparency = data;
    // Length, type and checksum take 4 bytes each around the data. The checksum is stepped over,
    // not compared.
    at += 12 + static_cast<std::size_t>(length);
  }
  return chunks;
}

// Whether the chunks run whole up to IEND: a file that stops before is cut
// short (a copy or a download that stopped), not damaged.
bool reachesEnd(std::span<const std::uint8_t> bytes) {
  for (std::size_t at = kSignatureSize; at + 12 <= bytes.size();) {
    const std::uint32_t length = bigEndian32(bytes, at);
    // The 12 bytes of framing are counted too, so a chunk that lacks only its checksum is also cut
    // short.
    if (length > bytes.size() - at - 12) return false;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
    at += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

// Samples for each pixel by PNG colour type: grey, RGB, palette index, grey with alpha, RGBA.
// Other types give 0.
int channelsOf(int colourType) {
  switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// The bit depths the format allows for each colour type.
bool soundKind(int colourType, int bitDepth) {
  switch (colourType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

// A 16-bit sample to 8 bits, rounded, as libpng scales it.
std::uint8_t eightBits(std::uint32_t sample) { return static_cast<std::uint8_t>((sample * 255u + 32895u) >> 16); }

// The decoder's samples made into the image: indices stay, the rest becomes
// 8-bit RGBA with a tRNS colour (compared at the file's depth) transparent.
platform::PngImage imageOf(const platform::PngHeader& head, const HeadChunks& chunks,
                           const std::vector<std::uint8_t>& samples) {
  platform::PngImage image;
  image.width = head.width;
  image.height = head.height;
  const std::size_t pixels = static_cast<std::size_t>(head.width) * static_cast<std::size_t>(head.height);
  // Indices are copied as they are. tRNS is not applied to them; paletteFault only compares its
  // length with the palette.
  if (head.colourType == 3) {
    image.indexed = true;
    // Capped at 256 colours of three bytes, and at what is there, since `first` may not ask for
    // more than the span has.
    const std::span<const std::uint8_t> palette = chunks.palette.first(std::min<std::size_t>(chunks.palette.size(), 768));
    image.palette.assign(palette.begin(), palette.end());
    image.pixels.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(pixels));
    return image;
  }
  const int channels = channelsOf(head.colourType);
  const bool wide = head.bitDepth == 16;
  // The largest sample at this depth, used to stretch values to 0..255: at 2 bits it is 3, so a
  // sample of 2 becomes 2 * 255 / 3 = 170.
  const std::uint32_t top = (1u << head.bitDepth) - 1;
  const auto sample = [&](std::size_t pixel, int channel) -> std::uint32_t {
    const std::size_t at = pixel * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel);
    // Below 16 bits each sample has a byte of its own, even at 1 bit; at 16 bits it has two, high
    // byte first.
    return wide ? static_cast<std::uint32_t>(samples[2 * at]) << 8 | samples[2 * at + 1] : samples[at];
  };
  const auto toEight = [&](std::uint32_t value) -> std::uint8_t {
    return wide ? eightBits(value) : static_cast<std::uint8_t>(value * 255u / top);
  };
  // A tRNS key at the file's depth; a value beyond it is held to the top.
  std::optional<std::array<std::uint32_t, 3>> key;
  if (chunks.transparency) {
    const std::span<const std::uint8_t> t = *chunks.transparency;
    const auto at = [&](std::size_t i) { return std::min<std::uint32_t>(t[2 * i] << 8 | t[2 * i + 1], top); };
    // The one grey key is repeated three times, because a grey pixel is also read into three equal
    // values before the comparison.
    if (head.colourType == 0 && t.size() >= 2) key = std::array<std::uint32_t, 3>{at(0), at(0), at(0)};
    if (head.colourType == 2 && t.size() >= 6) key = std::array<std::uint32_t, 3>{at(0), at(1), at(2)};
  }
  const bool grey = head.colourType == 0 || head.colourType == 4;
  const bool alpha = head.colourType == 4 || head.colourType == 6;
  image.pixels.resize(pixels * 4);
  for (std::size_t p = 0; p < pixels; ++p) {
    std::array<std::uint32_t, 3> colour{};
    for (int c = 0; c < 3; ++c) colour[c] = sample(p, grey ? 0 : c);
    for (int c = 0; c < 3; ++c) image.pixels[p * 4 + c] = toEight(colour[c]);
    image.pixels[p * 4 + 3] = alpha ? toEight(sample(p, channels - 1)) : 255;
    // Compared before scaling: 16-bit values 65534 and 65535 both become 255, yet only the one
    // equal to the key turns transparent.
    if (key && colour == *key) image.pixels[p * 4 + 3] = 0;
  }
  return image;
}

}  // namespace

std::string paletteFault(std::span<const std::uint8_t> bytes, const platform::PngImage& image) {
  if (!image.indexed) return {};
  const HeadChunks chunks = headChunks(bytes);
  if (!chunks.hasPalette) return {};
  const auto colours = static_cast<std::uint32_t>(chunks.palette.size() / 3);
  // Checked before the pixels, so a list that is too long is refused even when no pixel uses the
  // extra entries.
  if (chunks.transparency && chunks.transparency->size() > colours) {
    return "its transparency (tRNS) has " + std::to_string(chunks.transparency->size()) + " entries for a palette of " +
           std::to_string(colours) + " colours: index " + std::to_string(colours) + " is beyond it";
  }
  for (std::size_t at = 0; at < image.pixels.size(); ++at) {
    if (image.pixels[at] < colours) continue;
    // Turns the offset into a position: offset 45 in an image 20 wide is (5, 2). The 1 avoids a
    // division by zero.
    const std::size_t width = static_cast<std::size_t>(image.width > 0 ? image.width : 1);
    return "palette index " + std::to_string(image.pixels[at]) + " at (" + std::to_string(at % width) + ", " +
           std::to_string(at / width) + ") is beyond its palette of " + std::to_string(colours) + " colours";
  }
  return {};
}

platform::PngReadResult readCheckedPng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight) {
  platform::PngReadResult read;
  if (bytes.size() < kSignatureSize || std::memcmp(bytes.data(), kSignature, kSignatureSize) != 0) {
    read.error = "not a PNG file";
    return read;
  }
  // The signature, then IHDR's length, type and 13 bytes.
  if (bytes.size() < 33) {
    read.error = kCutShort;
    return read;
  }
  // These offsets are in range because the 33 bytes asked for above cover the signature and the
  // whole IHDR chunk with its checksum.
  if (bigEndian32(bytes, 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    read.error = "is a damaged PNG file: it does not begin with its head (IHDR)";
    return read;
  }
  const std::uint32_t width = bigEndian32(bytes, 16);
  const std::uint32_t height = bigEndian32(bytes, 20);
  // Held to 2^30 so that the cast to int stays positive. The limit check and its message use the
  // unclamped values.
  read.width = static_cast<int>(std::min<std::uint32_t>(width, 1u << 30));
  read.height = static_cast<int>(std::min<std::uint32_t>(height, 1u << 30));
  if (width > static_cast<std::uint32_t>(maxWidth) || height > static_cast<std::uint32_t>(maxHeight)) {
    read.error = "is " + std::to_string(width) + "x" + std::to_string(height) + ", larger than any screen";
    return read;
  }
  // In IHDR, byte 24 is the bit depth and byte 25 the colour type.
  const platform::PngHeader head{read.width, read.height, bytes[24], bytes[25]};
  if (width == 0 || height == 0 || !soundKind(head.colourType, head.bitDepth)) {
    read.error = "is a damaged PNG file: its head (IHDR) gives no image";
    return read;
  }
  const HeadChunks chunks = headChunks(bytes);
  if (head.colourType == 3 && !chunks.hasPalette) {
    read.error = "is a damaged PNG file: it has palette indices but no palette (PLTE)";
    return read;
  }
  const platform::PngDecodeResult decoded = platform::decodePngSamples(bytes, head);
  // imageOf indexes the samples without bounds checks and relies on this count. A 320x200 RGB
  // image at 16 bits needs 320 * 200 * 3 * 2 = 384000 bytes.
  const std::size_t expected = static_cast<std::size_t>(head.width) * static_cast<std::size_t>(head.height) *
                               static_cast<std::size_t>(channelsOf(head.colourType)) * (head.bitDepth == 16 ? 2 : 1);
  if (decoded.fault == platform::PngDecodeFault::kUnsupported) {
    read.error = "is a kind of PNG that cannot be read here (colour type " + std::to_string(head.colourType) + ", " +
                 std::to_string(head.bitDepth) + " bits a sample)";
    return read;
  }
  if (decoded.fault != platform::PngDecodeFault::kNone || decoded.samples.size() != expected) {
    // The same decoding failure is told in two ways, depending on whether the chunks run whole to
    // IEND.
    read.error = reachesEnd(bytes) ? "is a damaged PNG file: its image data cannot be decoded" : kCutShort;
    return read;
  }
  platform::PngImage image = imageOf(head, chunks, decoded.samples);
  if (std::string fault = paletteFault(bytes, image); !fault.empty()) {
    read.error = std::move(fault);
    return read;
  }
  read.image = std::move(image);
  return read;
}

}  // namespace kinetor::media
