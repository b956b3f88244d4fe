// The image files KINETOR reads and writes, behind one seam so that a port
// brings its own libraries (libpng and giflib on POSIX). Nothing here knows
// KX files: pixels are palette indices or RGBA bytes, row by row from the top.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kinetor::platform {

// --- PNG -------------------------------------------------------------------

// Writes an indexed-colour PNG (8 bits a pixel, a PLTE of 256 entries): the
// natural form of a VGA 320x200 screen of palette indices. `rgb` is 256
// colours of three 8-bit bytes; `pixels` width * height indices. Empty on
// success, else a one-line reason.
std::string writeIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const std::uint8_t, 768> rgb, std::span<const std::uint8_t> pixels);
// The same PNG into `bytes`, for a file that is written whole or not at all.
std::string encodeIndexedPng(int width, int height, std::span<const std::uint8_t, 768> rgb,
                             std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& bytes);

// A PNG as read: a palette PNG keeps its indices and its palette (8-bit RGB,
// as many colours as the file has, at most 256); any other kind becomes 8-bit
// RGBA (16-bit samples taken as sRGB, like 8-bit ones).
struct PngImage {
  int width = 0;
  int height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> palette;  // indexed only: 3 bytes a colour
  std::vector<std::uint8_t> pixels;   // indexed: a byte a pixel; else 4 bytes a pixel
};

struct PngReadResult {
  std::optional<PngImage> image;
  int width = 0;   // the size the file announces, once its head is read
  int height = 0;
  std::string error;  // one line, no file name; empty on success
};

// A PNG's head as its IHDR gives it.
struct PngHeader {
  int width = 0;
  int height = 0;
  int bitDepth = 0;    // 1, 2, 4, 8 or 16
  int colourType = 0;  // 0 grey, 2 RGB, 3 indexed, 4 grey and alpha, 6 RGBA
};

// The samples the decoder found, at the file's own bit depth and in its own
// channel order (grey; R G B; an index; grey and alpha; R G B A), row by row
// from the top with interlacing undone: a sample of 1, 2 or 4 bits takes a
// byte of its own, unscaled, one of 16 bits two bytes, high byte first. No
// tRNS, palette or gamma is applied: the portable reader does all that, so
// that every platform makes the same image of the same file.
enum class PngDecodeFault { kNone, kUnsupported, kFailed };
struct PngDecodeResult {
  std::vector<std::uint8_t> samples;
  PngDecodeFault fault = PngDecodeFault::kNone;
};

// Decodes the pixels of a PNG whose signature and IHDR (`header`) have been
// read and found sound; kFailed for a file the decoder refuses, whatever
// the reason (the caller names it), kUnsupported for a kind it cannot give
// as stored.
PngDecodeResult decodePngSamples(std::span<const std::uint8_t> bytes, const PngHeader& header);

// --- GIF -------------------------------------------------------------------

// Where the GIF's bytes go; false when they cannot be written.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

struct GifFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;  // width * height palette indices
  int transparent = -1;                  // the index that leaves the pixel below unchanged, or -1
  std::uint16_t delay = 0;               // hundredths of a second
};

// Every frame is left on the canvas as drawn (disposal "do not dispose"), so
// a frame need only hold what changed.
class GifWriter {
 public:
  virtual ~GifWriter() = default;
  // Empty on success, else a one-line reason; after a failure the GIF is
  // not to be used.
  virtual std::string addFrame(const GifFrame& frame) = 0;
  // A frame whose image encodeGifImage made for this GIF's palette: the
  // same bytes as addFrame of that frame with this transparent index and
  // delay.
  virtual std::string addImage(std::span<const std::uint8_t> image, int transparent, std::uint16_t delay) = 0;
  // Writes the trailer.
  virtual std::string finish() = 0;
};

// A GIF89a of width x height with one global palette (`rgb`, three 8-bit
// bytes a colour, 2, 4, 8, ... or 256 colours: a smaller table gives shorter
// codes); with `loopForever` the NETSCAPE2.0 extension with a count of 0,
// without it the GIF plays once. Null with `error` set on failure.
std::unique_ptr<GifWriter> openGifWriter(ByteSink sink, int width, int height, std::span<const std::uint8_t> rgb,
                                         bool loopForever, std::string& error);

// A frame's image as a GIF with a palette of `colours` holds it: the image
// descriptor and the compressed pixels (the frame's delay and transparent
// index go with GifWriter::addImage). Its size chooses the smallest of
// several ways to store a frame. Any number of threads may encode at once.
// Empty on success, else a one-line reason.
std::string encodeGifImage(const GifFrame& frame, int colours, std::vector<std::uint8_t>& image);

// --- GIF reading -------------------------------------------------------------

// One image block of a GIF as stored, decoded but not composed: its indices
// row by row (interlacing undone), its place on the canvas, which it may
// overhang, and its graphic control (disposal 2 to background, 3 to
// previous, anything else leaves the frame).
struct GifBlock {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> localPalette;  // 3 bytes a colour; empty: the global one
  int transparent = -1;
  int disposal = 0;
  int delayCentiseconds = 0;
};

struct GifFile {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> globalPalette;  // 3 bytes a colour, may be empty
  std::optional<int> loopCount;             // the NETSCAPE2.0 block's count (0: forever), if there is one
  std::vector<GifBlock> blocks;
};

struct GifReadResult {
  std::optional<GifFile> gif;
  std::string error;  // one line, no file name; empty on success
};

// A canvas or block larger than maxSide either way, or more than maxBlocks
// blocks, is refused before it is decoded.
GifReadResult readGif(std::span<const std::uint8_t> bytes, int maxSide, std::size_t maxBlocks);

}  // namespace kinetor::platform
