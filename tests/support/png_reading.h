// Reads a PNG back through libpng's own low-level reader, as it is stored:
// bit depth, colour type, palette and the raw rows.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace kinetor::test {

struct Png {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

// Only trivially destructible locals live here, as libpng may longjmp back.
inline bool readPngInto(png_structp png, png_infop info, std::FILE* file, Png& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bitDepth = png_get_bit_depth(png, info);
  image.colourType = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count)) image.palette.assign(colours, colours + count);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; rows && y < image.height; ++y) image.pixels.insert(image.pixels.end(), rows[y], rows[y] + image.width);
  return true;
}

inline Png readPng(const std::filesystem::path& path) {
  Png image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  image.ok = readPngInto(png, info, file, image);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}

}  // namespace kinetor::test
