// GIF export is not in the Windows build yet.
#include "platform/image_codec.h"

namespace kinetor::platform {

std::unique_ptr<GifWriter> openGifWriter(ByteSink, int, int, std::span<const std::uint8_t, 768>, bool,
                                         std::string& error) {
  error = "GIF export is not in this Windows build yet";
  return nullptr;
}

std::size_t gifFrameSize(const GifFrame& frame) { return frame.pixels.size(); }

}  // namespace kinetor::platform
