#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image_codec.h"

namespace kinetor::platform {
namespace {

int writeToSink(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* sink = static_cast<ByteSink*>(gif->UserData);
  // giflib takes any count other than the length asked for as a failed write, so a refusing sink
  // returns 0.
  return (*sink)(std::span(bytes, static_cast<std::size_t>(length))) ? length : 0;
}

std::string gifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "giflib failed";
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

class GiflibWriter : public GifWriter {
 public:
  explicit GiflibWriter(ByteSink sink) : sink_(std::move(sink)) {}
  ~GiflibWriter() override {
    // Still set only if finish() was not called. The close may write to the sink, which is alive
    // here because members are destroyed after this body.
    if (gif_) {
      int code = 0;
      EGifCloseFile(gif_, &code);
    }
  }
  GiflibWriter(const GiflibWriter&) = delete;
  GiflibWriter& operator=(const GiflibWriter&) = delete;

  std::string open(int width, int height, std::span<const std::uint8_t> rgb, bool loopForever) {
    int code = 0;
    // The sink lives in this object, which never moves: giflib keeps a pointer.
    gif_ = EGifOpen(&sink_, writeToSink, &code);
    if (!gif_) return gifError(code);
    const int count = static_cast<int>(rgb.size() / 3);
    GifColorType colours[256];
    for (int i = 0; i < count && i < 256; ++i) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    // giflib takes only powers of two, and fails the same way short of
    // memory.
    if (count < 2 || count > 256 || (count & (count - 1)) != 0) {
      return "a palette of " + std::to_string(count) + " colours, not a power of two up to 256";
    }
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(count, colours));
    if (!map) return gifError(E_GIF_ERR_NOT_ENOUGH_MEM);
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, width, height, map->BitsPerPixel, 0, map.get()) == GIF_ERROR) {
      return gifError(gif_->Error);
    }
    if (loopForever) {
      static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
      static const GifByteType kLoopCount[] = {1, 0, 0};  // sub-block 1, count 0: for ever
      if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
          EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) == GIF_ERROR ||
          EGifPutExtensionBlock(gif_, sizeof kLoopCount, kLoopCount) == GIF_ERROR ||
          EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        return gifError(gif_->Error);
      }
    }
    return {};
  }

  std::string addFrame(const GifFrame& frame) override {
    if (std::string error = putControl(frame.transparent, frame.delay); !error.empty()) return error;
    return putImage(frame);
  }

  // giflib writes each block through the sink as it is given, and an image
  // is whole once its last line is: an image encoded apart goes straight to
  // the sink between the blocks giflib writes.
  std::string addImage(std::span<const std::uint8_t> image, int transparent, std::uint16_t delay) override {
    if (std::string error = putControl(transparent, delay); !error.empty()) return error;
    return sink_(image) ? std::string() : gifError(E_GIF_ERR_WRITE_FAILED);
  }

  // The image descriptor and the compressed lines of `frame`.
  std::string putImage(const GifFrame& frame) {
    if (EGifPutImageDesc(gif_, frame.x, frame.y, frame.width, frame.height, false, nullptr) == GIF_ERROR) {
      return gifError(gif_->Error);
    }
    // EGifPutLine masks the pixels it is given in place: hand it a copy.
    row_.resize(static_cast<std::size_t>(frame.width));
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(row_.data(), frame.pixels.data() + static_cast<std::size_t>(y) * frame.width, row_.size());
      if (EGifPutLine(gif_, row_.data(), frame.width) == GIF_ERROR) return gifError(gif_->Error);
    }
    return {};
  }

  std::string finish() override {
    int code = 0;
    GifFileType* gif = gif_;
    // Cleared before closing, so the destructor cannot close the same file again; no frame may be
    // added after this.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR) return gifError(code);
    return {};
  }

 private:
  std::string putControl(int transparent, std::uint16_t delay) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
      return gifError(gif_->Error);
    }
    return {};
  }

  ByteSink sink_;
  GifFileType* gif_ = nullptr;
  std::vector<GifPixelType> row_;
};

}  // namespace

std::unique_ptr<GifWriter> openGifWriter(ByteSink sink, int width, int height, std::span<const std::uint8_t> rgb,
                                         bool loopForever, std::string& error) {
  auto writer = std::make_unique<GiflibWriter>(std::move(sink));
  error = writer->open(width, height, rgb, loopForever);
  if (!error.empty()) return nullptr;
  return writer;
}

std::string encodeGifImage(const GifFrame& frame, int colours, std::vector<std::uint8_t>& image) {
  image.clear();
  bool inImage = false;
  // Only the image's own blocks are kept: the GIF's head before them and
  // its trailer after are giflib's frame around them.
  GiflibWriter writer([&](std::span<const std::uint8_t> bytes) {
    if (inImage) image.insert(image.end(), bytes.begin(), bytes.end());
    return true;
  });
  const std::vector<std::uint8_t> anyPalette(3 * static_cast<std::size_t>(colours));
  if (std::string error = writer.open(frame.x + frame.width, frame.y + frame.height, anyPalette, false);
      !error.empty()) {
    return error;
  }
  inImage = true;
  if (std::string error = writer.putImage(frame); !error.empty()) return error;
  inImage = false;
  return writer.finish();
}

}  // namespace kinetor::platform
