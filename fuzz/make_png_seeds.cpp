// Writes a few small PNGs of every kind import reads (palette of 1 and 8
// bits, grey of 16 bits, RGB, RGBA) as the seeds of fuzz_png_import:
// from bytes alone the fuzzer would take long to find a PNG signature.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, int width, int height, png_uint_32 format, int colours = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colours);
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(colours ? i % colours : i * 7);
  std::vector<std::uint8_t> map(static_cast<std::size_t>(colours) * 3);
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i * 5);
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, colours ? map.data() : nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const bool ok = write(dir + "/seed-indexed.png", 80, 50, PNG_FORMAT_RGB_COLORMAP, 200) &&
                  write(dir + "/seed-two.png", 16, 4, PNG_FORMAT_RGB_COLORMAP, 2) &&
                  write(dir + "/seed-grey16.png", 8, 8, PNG_FORMAT_LINEAR_Y) &&
                  write(dir + "/seed-rgb.png", 160, 100, PNG_FORMAT_RGB) &&
                  write(dir + "/seed-rgba.png", 20, 10, PNG_FORMAT_RGBA);
  if (!ok) std::fputs("make_png_seeds: cannot write the seeds\n", stderr);
  return ok ? 0 : 1;
}
