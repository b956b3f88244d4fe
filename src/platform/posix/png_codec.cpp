#include "platform/image_codec.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kinetor::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string writeIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const std::uint8_t, 768> rgb, std::span<const std::uint8_t> pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    return "pixel count does not match the image size";
  }
  FilePointer file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);
  // libpng's simplified API reports by result rather than by longjmp, so no
  // C++ frame is ever jumped over. 256 colour-map entries make it write a
  // bit depth of 8 and a PLTE of 256 colours.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  int written = png_image_write_to_stdio(&image, file.get(), 0, pixels.data(), width, rgb.data());
  if (!written) {
    std::string reason = image.message[0] ? image.message : "libpng failed";
    png_image_free(&image);
    return reason;
  }
  errno = 0;
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    return errno ? std::strerror(errno) : "write error";
  }
  if (std::fclose(file.release()) != 0) return std::strerror(errno);
  return {};
}

}  // namespace kinetor::platform
