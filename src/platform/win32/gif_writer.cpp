// GIF89a written by the program itself on Windows. The Windows Imaging
// Component encodes GIFs, but writes no graphic-control block (so no frame
// delay and no transparency: Wine's SetMetadataByName("/grctlext/Delay")
// answers E_NOTIMPL), a local palette for every frame and no loop block; and
// a frame's compressed size, which export needs to choose how to store each
// frame, would mean encoding it there and measuring the stream. A GIF is a
// few fixed blocks around LZW codes, which kx/gif89a.h writes; this file
// hands them to the sink.
#include <vector>

#include "kx/gif89a.h"
#include "platform/image_codec.h"

namespace kinetor::platform {
namespace {

class OwnGifWriter : public GifWriter {
 public:
  OwnGifWriter(ByteSink sink, int width, int height, int colours)
      : sink_(std::move(sink)), width_(width), height_(height), colours_(colours) {}

  std::string addFrame(const GifFrame& frame) override {
    if (frame.width <= 0 || frame.height <= 0 || frame.x < 0 || frame.y < 0 || frame.x + frame.width > width_ ||
        frame.y + frame.height > height_ || frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height ||
        frame.transparent >= colours_) {
      return "a frame outside the GIF's canvas or palette";
    }
    std::vector<std::uint8_t> bytes;
    kx::encodeGifControl(frame.transparent, frame.delay, bytes);
    kx::encodeGifImage(frame.x, frame.y, frame.width, frame.height, frame.pixels, colours_, bytes);
    return sink_(bytes) ? std::string() : "write error";
  }

  std::string addImage(std::span<const std::uint8_t> image, int transparent, std::uint16_t delay) override {
    if (transparent >= colours_) return "a frame outside the GIF's canvas or palette";
    std::vector<std::uint8_t> control;
    kx::encodeGifControl(transparent, delay, control);
    return sink_(control) && sink_(image) ? std::string() : "write error";
  }

  std::string finish() override {
    const std::uint8_t trailer[] = {kx::kGifTrailer};
    return sink_(trailer) ? std::string() : "write error";
  }

 private:
  ByteSink sink_;
  int width_;
  int height_;
  int colours_;
};

}  // namespace

std::unique_ptr<GifWriter> openGifWriter(ByteSink sink, int width, int height, std::span<const std::uint8_t> rgb,
                                         bool loopForever, std::string& error) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || !kx::isGifPaletteSize(rgb.size())) {
    error = "a GIF canvas or palette of a size GIF does not have";
    return nullptr;
  }
  const int colours = static_cast<int>(rgb.size() / 3);
  const std::vector<std::uint8_t> head = kx::gifHead(width, height, rgb, loopForever);
  if (!sink(head)) {
    error = "write error";
    return nullptr;
  }
  return std::make_unique<OwnGifWriter>(std::move(sink), width, height, colours);
}

std::string encodeGifImage(const GifFrame& frame, int colours, std::vector<std::uint8_t>& image) {
  image.clear();
  kx::encodeGifImage(frame.x, frame.y, frame.width, frame.height, frame.pixels, colours, image);
  return {};
}

}  // namespace kinetor::platform
