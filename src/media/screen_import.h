// `kinetor import`'s own rules, pure: where the images go in a screen, and
// how their colours become a 6-bit palette and indices. Indexed images keep
// their indices wherever their colours agree with the screen's palette;
// anything else is mapped by colour: onto the palette given, to the nearest
// colour; else exactly when a palette can hold every colour, else onto one
// made for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/kx_format.h"
#include "media/dither.h"
#include "platform/image_codec.h"

namespace kinetor::media {

// A palette as a screen file holds it: 256 colours of three 6-bit values
// (0 to 63), and how many of them were defined (the rest are black).
struct Palette6 {
  std::array<std::uint8_t, kx::kPaletteSize> values{};
  int defined = 0;
};

// 0-255 to 0-63, rounded.
std::uint8_t toSixBits(std::uint8_t value);

// A palette from 8-bit RGB triples (at most 256); `rgb.size()` a multiple of 3.
Palette6 paletteFromRgb8(std::span<const std::uint8_t> rgb);
// A screen file's palette: 6-bit values as they are; a palette with any byte
// above 63 is taken as 8-bit and rounded.
Palette6 paletteFromScreenFile(std::span<const std::uint8_t, kx::kPaletteSize> palette);
// A GIMP palette (.gpl): "GIMP Palette", then Name:, Columns: and # lines,
// then "R G B [name]" a line. Nothing, and `error` set, when it is none or
// has more than 256 colours.
std::optional<Palette6> parseGimpPalette(std::string_view text, std::string& error);

struct NamedImage {
  std::string name;
  const platform::PngImage* image = nullptr;
};

// The format a first image's size means when --format is not given:
// 320x200 LARGE, 160x100 MEDIUM, 80x50 SMALL.
std::optional<kx::ImageFormat> formatForSize(int width, int height);

struct ImportedScreen {
  Palette6 palette;
  std::vector<std::uint8_t> pixels;  // 64000
  int colours = 0;                   // palette entries the pixels use
  int sourceColours = 0;             // the images' colours, when they were reduced
};

struct ImportResult {
  std::optional<ImportedScreen> screen;
  std::string error;                  // one line
  std::string about;                  // the image the error is about, if one
  std::vector<std::string> warnings;  // one line each
};

// One screen from the images in slot order (a single 320x200 image fills
// the whole screen in any format). Slots with no image, and transparent
// pixels, are colour 0. With `palette` every image is put onto it.
// Colours past 256 are reduced to one palette (shared_palette.h), dithered
// as asked.
ImportResult composeScreen(kx::ImageFormat format, const std::vector<NamedImage>& images,
                           const std::optional<Palette6>& palette, Dither dither = Dither::None);

}  // namespace kinetor::media
