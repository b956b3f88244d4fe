#include "kx/gif89a.h"

#include <algorithm>
#include <array>

namespace kinetor::kx {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCode = (1 << kMaxCodeBits) - 1;  // 4095: a full table starts again
constexpr std::size_t kHashSize = 8192;             // over twice the codes a table holds

int minimumCodeSize(int colours) {
  int bits = 2;  // the format's least
  while ((1 << bits) < colours) ++bits;
  return bits;
}

void putWord(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// LZW codes of variable width, least significant bit first, in data
// sub-blocks of at most 255 bytes, as a GIF image holds them.
class CodeStream {
 public:
  explicit CodeStream(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(int code, int bits) {
    buffer_ |= static_cast<std::uint32_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      byte(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }

  void finish() {
    if (filled_ > 0) byte(static_cast<std::uint8_t>(buffer_ & 0xFF));
    flushBlock();
    out_.push_back(0);  // the block terminator
  }

 private:
  void byte(std::uint8_t value) {
    block_[blockLength_++] = value;
    if (blockLength_ == 255) flushBlock();
  }
  void flushBlock() {
    if (blockLength_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(blockLength_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + blockLength_);
    blockLength_ = 0;
  }

  std::vector<std::uint8_t>& out_;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
  std::array<std::uint8_t, 255> block_{};
  int blockLength_ = 0;
};

// The image data of one frame: the minimum code size, then the codes. The
// table grows a code a step; its width grows once the next code to assign
// needs another bit, and a full table is cleared, as decoders expect.
void compress(std::span<const std::uint8_t> pixels, int colours, std::vector<std::uint8_t>& out) {
  const int rootBits = minimumCodeSize(colours);
  out.push_back(static_cast<std::uint8_t>(rootBits));
  const int clearCode = 1 << rootBits;
  const int endCode = clearCode + 1;
  std::vector<std::int32_t> keys(kHashSize, -1);
  std::vector<std::uint16_t> codes(kHashSize);
  int nextCode = endCode + 1;
  int bits = rootBits + 1;
  CodeStream stream(out);
  const auto emit = [&](int code) {
    stream.put(code, bits);
    if (nextCode >= (1 << bits) && bits < kMaxCodeBits) ++bits;
  };
  emit(clearCode);
  if (pixels.empty()) {
    emit(endCode);
    stream.finish();
    return;
  }
  int current = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const int pixel = pixels[i];
    const std::int32_t key = (current << 8) | pixel;
    std::size_t slot = (static_cast<std::uint32_t>(key) * 2654435761u) & (kHashSize - 1);
    while (keys[slot] != -1 && keys[slot] != key) slot = (slot + 1) & (kHashSize - 1);
    if (keys[slot] == key) {
      current = codes[slot];
      continue;
    }
    emit(current);
    current = pixel;
    if (nextCode >= kMaxCode) {
      emit(clearCode);
      nextCode = endCode + 1;
      bits = rootBits + 1;
      std::fill(keys.begin(), keys.end(), -1);
    } else {
      keys[slot] = key;
      codes[slot] = static_cast<std::uint16_t>(nextCode++);
    }
  }
  emit(current);
  emit(endCode);
  stream.finish();
}

}  // namespace

void encodeGifControl(int transparent, std::uint16_t delay, std::vector<std::uint8_t>& out) {
  constexpr std::uint8_t kLeaveInPlace = 1 << 2;  // disposal 1: do not dispose
  out.insert(out.end(), {0x21, 0xF9, 0x04});
  out.push_back(static_cast<std::uint8_t>(kLeaveInPlace | (transparent >= 0 ? 1 : 0)));
  putWord(out, delay);
  out.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
  out.push_back(0);
}

void encodeGifImage(int x, int y, int width, int height, std::span<const std::uint8_t> pixels, int colours,
                    std::vector<std::uint8_t>& out) {
  out.push_back(0x2C);
  putWord(out, x);
  putWord(out, y);
  putWord(out, width);
  putWord(out, height);
  out.push_back(0);
  compress(pixels, colours, out);
}

bool isGifPaletteSize(std::size_t bytes) {
  for (std::size_t colours = 2; colours <= 256; colours *= 2) {
    if (bytes == colours * 3) return true;
  }
  return false;
}

std::vector<std::uint8_t> gifHead(int width, int height, std::span<const std::uint8_t> rgb, bool loopForever) {
  const int colours = static_cast<int>(rgb.size() / 3);
  std::vector<std::uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
  putWord(head, width);
  putWord(head, height);
  int tableBits = 0;
  while ((2 << tableBits) < colours) ++tableBits;
  head.push_back(static_cast<std::uint8_t>(0x80 | (7 << 4) | tableBits));  // a global palette, 8-bit colours
  head.push_back(0);                                                        // background: colour 0
  head.push_back(0);                                                        // square pixels
  head.insert(head.end(), rgb.begin(), rgb.end());
  if (loopForever) {
    const std::uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                 0x03, 0x01, 0x00, 0x00, 0x00};
    head.insert(head.end(), std::begin(loop), std::end(loop));
  }
  return head;
}

}  // namespace kinetor::kx
