#include "platform/image_codec.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace kinetor::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// libpng's simplified reader over a file or memory, freed on every way out.
struct PngReader {
  png_image image{};
  PngReader() { image.version = PNG_IMAGE_VERSION; }
  ~PngReader() { png_image_free(&image); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

std::string reason(const png_image& image, std::string_view otherwise) {
  return image.message[0] ? std::string(image.message) : std::string(otherwise);
}

// libpng's words for a read past the end, from a file and from memory: the
// user's file was cut short (a copy or a download that stopped), which its
// own words ("Read Error") would pass off as a fault of the disk.
bool endedEarly(const png_image& image) {
  const std::string_view message = image.message;
  return message == "Read Error" || message == "read beyond end of data";
}

// Whether the bytes begin as every PNG file does; a shorter file is none.
bool pngSignature(std::span<const std::uint8_t> head) {
  return head.size() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0;
}

// A failed read's text: what a user can act on, rather than libpng's own.
std::string failure(const png_image& image, bool signature, std::string_view what) {
  if (!signature) return "not a PNG file";
  if (endedEarly(image)) return "is cut short: it ends before its image does";
  return std::string(what) + ": " + reason(image, "libpng failed");
}

// The head has been read (`begun`); decodes the pixels when the size is
// acceptable. `signature`: the file begins as a PNG does.
PngReadResult finishRead(PngReader& reader, bool begun, bool signature, int maxWidth, int maxHeight) {
  PngReadResult result;
  png_image& image = reader.image;
  if (!begun) {
    result.error = failure(image, signature, "not a PNG file");
    return result;
  }
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  if (image.width > static_cast<png_uint_32>(maxWidth) || image.height > static_cast<png_uint_32>(maxHeight)) {
    result.error = "is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   ", larger than any screen";
    return result;
  }
  PngImage out;
  out.width = result.width;
  out.height = result.height;
  out.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  if (out.indexed) {
    // With alpha in the colour map no entry is composed onto a background,
    // and the indices come through as the file has them.
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, colormap.data())) {
      result.error = failure(image, signature, "bad PNG data");
      return result;
    }
    for (png_uint_32 i = 0; i < image.colormap_entries && i < 256; ++i) {
      out.palette.insert(out.palette.end(), colormap.begin() + 4 * i, colormap.begin() + 4 * i + 3);
    }
  } else {
    // Paint programs write 16-bit samples in sRGB as they do 8-bit ones.
    image.format = PNG_FORMAT_RGBA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
      result.error = failure(image, signature, "bad PNG data");
      return result;
    }
  }
  result.image = std::move(out);
  return result;
}

}  // namespace

PngReadResult readPngBytes(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight) {
  PngReader reader;
  const bool begun = png_image_begin_read_from_memory(&reader.image, bytes.data(), bytes.size()) != 0;
  return finishRead(reader, begun, pngSignature(bytes), maxWidth, maxHeight);
}

namespace {

// libpng's simplified API reports by result rather than by longjmp, so no
// C++ frame is ever jumped over. 256 colour-map entries make it write a bit
// depth of 8 and a PLTE of 256 colours.
png_image indexedImage(int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  return image;
}

bool sizeMatches(int width, int height, std::span<const std::uint8_t> pixels) {
  return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height;
}

}  // namespace

std::string encodeIndexedPng(int width, int height, std::span<const std::uint8_t, 768> rgb,
                             std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& bytes) {
  if (!sizeMatches(width, height, pixels)) return "pixel count does not match the image size";
  png_image image = indexedImage(width, height);
  // Asked once for the size, then written.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), width, rgb.data())) {
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), width, rgb.data())) {
      bytes.resize(size);
      return {};
    }
  }
  std::string reason = image.message[0] ? image.message : "libpng failed";
  png_image_free(&image);
  return reason;
}

std::string writeIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const std::uint8_t, 768> rgb, std::span<const std::uint8_t> pixels) {
  if (!sizeMatches(width, height, pixels)) return "pixel count does not match the image size";
  FilePointer file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);
  png_image image = indexedImage(width, height);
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
