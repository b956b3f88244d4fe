/*
 * Decodes a PNG held in memory into rows of raw samples, and encodes images of palette indices as
 * PNG, into memory or a file, through libpng. Decoding drives the low-level reader in two steps,
 * head then rows, and checks the head against the header the caller already has before making room
 * for samples. The two encoders share one size check and one image description, and return an
 * empty string on success or else a reason.
 */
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

// libpng's own reader over bytes in memory. Its faults arrive by longjmp, so
// the functions that may jump hold only trivially destructible locals.
struct MemorySource {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};

// The subtraction cannot wrap, since at never passes size: with 10 bytes and at 8, a request for 4
// fails as 4 > 2. png_error does not return; it goes through quietError to the jump point set
// last.
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "read beyond end of data");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

// The caller names every fault; libpng's own words are not passed on.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadStructs() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (png) info = png_create_info_struct(png);
  }
  // Runs on every way out of decodePngSamples, also when libpng made only the first struct or
  // neither.
  ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
};

// The head, with samples of under 8 bits unpacked to a byte each (unscaled)
// and interlacing undone by libpng; false on any fault.
bool readHead(png_structp png, png_infop info, MemorySource* source) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, readFromMemory);
  png_read_info(png, info);
  png_set_packing(png);
  png_set_interlace_handling(png);
  // Brings info up to date with the settings above, so that png_get_rowbytes counts unpacked
  // samples: 10 pixels of 1 bit take 10 bytes, not 2.
  png_read_update_info(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  // A jump point of its own, as the one set in readHead died when that function returned.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

}  // namespace

PngDecodeResult decodePngSamples(std::span<const std::uint8_t> bytes, const PngHeader& header) {
  PngDecodeResult result;
  // Stands for each early return below; only the end clears it.
  result.fault = PngDecodeFault::kFailed;
  ReadStructs structs;
  if (!structs.info) return result;
  MemorySource source{bytes.data(), bytes.size(), 0};
  if (!readHead(structs.png, structs.info, &source)) return result;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  png_get_IHDR(structs.png, structs.info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (width != static_cast<png_uint_32>(header.width) || height != static_cast<png_uint_32>(header.height) ||
      colourType != header.colourType) {
    return result;
  }
  const std::size_t rowBytes = png_get_rowbytes(structs.png, structs.info);
  std::vector<std::uint8_t> samples(rowBytes * height);
  std::vector<png_bytep> rows(height);
  // Rows lie end to end: at 9 bytes a row, row 2 starts at byte 18. Both vectors belong to this
  // frame, which a jump inside readRows does not skip.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = samples.data() + y * rowBytes;
  if (!readRows(structs.png, rows.data())) return result;
  result.samples = std::move(samples);
  result.fault = PngDecodeFault::kNone;
  return result;
}

namespace {

// libpng's simplified API reports by result rather than by longjmp, so no
// C++ frame is ever jumped over. 256 colour-map entries make it write a bit
// depth of 8 and a PLTE of 256 colours.
png_image indexedImage(int width, int height) {
  // Zeroed, as libpng wants opaque null at the start.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  return image;
}

bool sizeMatches(int width, int height, std::span<const std::uint8_t> pixels) {
  // The signs are tested first, so no negative size reaches the cast; a 2 by 3 image needs exactly
  // 6 indices.
  return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height;
}

}  // namespace

std::string encodeIndexedPng(int width, int height, std::span<const std::uint8_t, 768> rgb,
                             std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& bytes) {
  if (!sizeMatches(width, height, pixels)) return "pixel count does not match the image size";
  png_image image = indexedImage(width, height);
  // Asked once for the size, then written.
  png_alloc_size_t size = 0;
  // With no buffer libpng only works out the size. The stride is width because each pixel is one
  // index byte.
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
  // Opened after the size check, so a mismatch leaves an existing file untouched.
  FilePointer file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);
  png_image image = indexedImage(width, height);
  int written = png_image_write_to_stdio(&image, file.get(), 0, pixels.data(), width, rgb.data());
  if (!written) {
    std::string reason = image.message[0] ? image.message : "libpng failed";
    png_image_free(&image);
    return reason;
  }
  // Cleared so that an error flagged earlier on the stream does not pick up a stale errno as its
  // reason.
  errno = 0;
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    return errno ? std::strerror(errno) : "write error";
  }
  // Released first, so the deleter does not close it again; closed by hand because closing can
  // still report a failed write.
  if (std::fclose(file.release()) != 0) return std::strerror(errno);
  return {};
}

}  // namespace kinetor::platform
