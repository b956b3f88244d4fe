/*
 * Turns one or more decoded images into a single 320x200 screen of palette indices with a 6-bit
 * palette. The layout step first gives each image a rectangle, and the later steps depend on image
 * and rectangle having equal sizes. Indices are then kept where they already show the right
 * colours, matched to a palette that was given, or numbered from the images' own colours. When
 * those exceed 256, a shared palette is built instead. Colours are compared after reduction to six
 * bits, so shades that a screen cannot tell apart count as one. Palette readers for raw values and
 * GIMP text supply the optional palette.
 */
#include "media/screen_import.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "kx/kx_reader.h"
#include "kx/timeline.h"
#include "media/shared_palette.h"

namespace kinetor::media {
namespace {

constexpr int kColours = 256;

// A colour as a screen shows it: three 6-bit values in one number.
using Colour6 = std::uint32_t;

// The parts must already be six-bit values. 63, 0, 63 packs to 0x3F003F, and black packs to 0,
// which composeScreen relies on when it looks for black.
Colour6 colour6(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<Colour6>(r) << 16 | static_cast<Colour6>(g) << 8 | b;
}

Colour6 entry(const Palette6& palette, int index) {
  return colour6(palette.values[3 * index], palette.values[3 * index + 1], palette.values[3 * index + 2]);
}

// Scales 0..63 to 0..255, rounded to the nearest: 32 gives (8160 + 31) / 63 = 130, and 63 gives
// 255.
int eightBits(int sixBits) { return (sixBits * 255 + 31) / 63; }

// What one pixel of an image is, whatever its kind.
struct Pixel {
  // Set only for RGBA images; a pixel of an indexed image counts as opaque.
  bool transparent = false;
  std::uint8_t r = 0, g = 0, b = 0;
  int index = -1;  // an indexed image's own index
};

// `at` counts pixels, not bytes: an indexed image has one byte for each, an RGBA image four.
Pixel pixelAt(const platform::PngImage& image, std::size_t at) {
  Pixel pixel;
  if (image.indexed) {
    pixel.index = image.pixels[at];
    const std::size_t colour = 3 * static_cast<std::size_t>(pixel.index);
    // An index past the image's palette keeps the default black instead of reading beyond the end.
    if (colour + 2 < image.palette.size()) {
      pixel.r = image.palette[colour];
      pixel.g = image.palette[colour + 1];
      pixel.b = image.palette[colour + 2];
    }
    return pixel;
  }
  const std::uint8_t* rgba = &image.pixels[4 * at];
  // Only an alpha of exactly 0 is transparent; a half-clear pixel is taken as opaque with its
  // stored colour.
  pixel.transparent = rgba[3] == 0;
  pixel.r = rgba[0];
  pixel.g = rgba[1];
  pixel.b = rgba[2];
  return pixel;
}

Colour6 pixelColour6(const Pixel& pixel) { return colour6(toSixBits(pixel.r), toSixBits(pixel.g), toSixBits(pixel.b)); }

// An indexed image whose every index shows the colour the palette has there.
bool keepsIndices(const platform::PngImage& image, const Palette6& palette) {
  if (!image.indexed) return false;
  // Each index is compared once, at its first pixel, since later pixels with that index have the
  // same colour. Palette entries that no pixel uses may differ freely.
  std::array<bool, kColours> seen{};
  for (std::size_t at = 0; at < image.pixels.size(); ++at) {
    const std::uint8_t index = image.pixels[at];
    if (seen[index]) continue;
    seen[index] = true;
    if (pixelColour6(pixelAt(image, at)) != entry(palette, index)) return false;
  }
  return true;
}

// Where each image's pixel goes in the screen.
struct Slot {
  // Points into the caller's list of images, which must stay unchanged while the slots are in use.
  const NamedImage* image;
  kx::ImageRect rect;
};

// Returns an empty string and fills `slots` on success, else the fault. `about` is set only when
// one image is to blame, not when there are too many. `images` must not be empty, as its first
// element is read at once.
std::string layoutError(kx::ImageFormat format, const std::vector<NamedImage>& images, std::vector<Slot>& slots,
                        std::string& about) {
  static constexpr const char* kCountWords[] = {"", "one", "", "", "four", "", "", "", "", "", "", "", "", "", "", "", "sixteen"};
  const std::string keyword(kx::formatKeyword(format));
  const std::string size = std::to_string(kx::kImageWidth[format]) + "x" + std::to_string(kx::kImageHeight[format]);
  const platform::PngImage& first = *images.front().image;
  // One full-screen image is accepted for every format and takes the whole screen as a single
  // slot.
  if (images.size() == 1 && first.width == kx::kScreenWidth && first.height == kx::kScreenHeight) {
    slots.push_back({&images.front(), {0, 0, kx::kScreenWidth, kx::kScreenHeight}});
    return {};
  }
  const int perScreen = kx::imagesPerScreen(format);
  if (format == kx::Large) {
    if (images.size() > 1) return "LARGE takes one image of 320x200, not " + std::to_string(images.size());
  } else if (static_cast<int>(images.size()) > perScreen) {
    return keyword + " takes one to " + kCountWords[perScreen] + " images of " + size + " (or one of 320x200), not " +
           std::to_string(images.size());
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    const platform::PngImage& image = *images[i].image;
    if (image.width != kx::kImageWidth[format] || image.height != kx::kImageHeight[format]) {
      const std::string wanted = format == kx::Large ? "a LARGE screen is 320x200"
                                                     : "a " + keyword + " image is " + size +
                                                           " (or a single 320x200 image for the whole screen)";
      about = images[i].name;
      return "is " + std::to_string(image.width) + "x" + std::to_string(image.height) + "; " + wanted;
    }
    // Images take the format's places in the order given; fewer images than places leave the last
    // places without a slot.
    slots.push_back({&images[i], kx::imageRect(format, static_cast<int>(i))});
  }
  return {};
}

// Puts each slot's pixels into the screen through `indexOf(pixel)`.
template <typename IndexOf>
void fill(std::vector<std::uint8_t>& screen, const Slot& slot, IndexOf indexOf) {
  const platform::PngImage& image = *slot.image->image;
  for (int y = 0; y < slot.rect.height; ++y) {
    for (int x = 0; x < slot.rect.width; ++x) {
      // The rectangle's width serves as the image's row length, which holds because layoutError
      // accepts only images of the slot's size.
      const std::size_t at = static_cast<std::size_t>(y) * slot.rect.width + x;
      const Pixel pixel = pixelAt(image, at);
      // A transparent pixel becomes 0 without a call to `indexOf`. Its colour may have no index,
      // and the lookup by `at` in composeScreen would then throw.
      screen[static_cast<std::size_t>(slot.rect.y + y) * kx::kScreenWidth + slot.rect.x + x] =
          pixel.transparent ? 0 : indexOf(pixel);
    }
  }
}

// The nearest defined entry of the palette, by a weighted distance that
// follows the eye's greater weight on green.
std::uint8_t nearest(const Palette6& palette, const Pixel& pixel) {
  int best = 0;
  long bestDistance = -1;
  // At least entry 0 is tried, so a palette with nothing defined still gives an index.
  for (int i = 0; i < std::max(palette.defined, 1); ++i) {
    const long dr = eightBits(palette.values[3 * i]) - pixel.r;
    const long dg = eightBits(palette.values[3 * i + 1]) - pixel.g;
    const long db = eightBits(palette.values[3 * i + 2]) - pixel.b;
    // Being off by 10 costs 200 in red, 300 in blue and 400 in green. Entries are widened to 8
    // bits first so that both sides share a scale.
    const long distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    // Strictly less, so the lowest index wins a tie.
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// An image as true colour, transparent pixels cleared, for the quantiser.
RgbaImage rgbaOf(const platform::PngImage& image) {
  RgbaImage out(image.width, image.height);
  for (std::size_t at = 0; at < out.rgba.size() / 4; ++at) {
    const Pixel pixel = pixelAt(image, at);
    // The image starts as all zeros, so skipping a pixel leaves its alpha at 0, while the others
    // get 255 whatever their alpha was.
    if (pixel.transparent) continue;
    std::uint8_t* p = &out.rgba[4 * at];
    p[0] = pixel.r, p[1] = pixel.g, p[2] = pixel.b, p[3] = 255;
  }
  return out;
}

// Counts distinct indices on the finished screen, including the 0 of empty places and transparent
// pixels.
int usedColours(const std::vector<std::uint8_t>& pixels) {
  std::array<bool, kColours> used{};
  for (std::uint8_t index : pixels) used[index] = true;
  return static_cast<int>(std::count(used.begin(), used.end(), true));
}

}  // namespace

// Scales 0..255 to 0..63, rounded: 128 gives (8064 + 127) / 255 = 32. Neighbouring values merge,
// as 130 gives 32 too.
std::uint8_t toSixBits(std::uint8_t value) { return static_cast<std::uint8_t>((value * 63 + 127) / 255); }

Palette6 paletteFromRgb8(std::span<const std::uint8_t> rgb) {
  Palette6 palette;
  // Bytes after the last whole triple and colours after the 256th are ignored.
  palette.defined = static_cast<int>(std::min<std::size_t>(rgb.size() / 3, kColours));
  for (int i = 0; i < 3 * palette.defined; ++i) palette.values[i] = toSixBits(rgb[i]);
  return palette;
}

Palette6 paletteFromScreenFile(std::span<const std::uint8_t, kx::kPaletteSize> values) {
  // One value above 63 cannot be six-bit, so it makes the whole palette count as 8-bit. Otherwise
  // the values are taken unchanged.
  if (std::any_of(values.begin(), values.end(), [](std::uint8_t v) { return v > 63; })) return paletteFromRgb8(values);
  Palette6 palette;
  std::copy(values.begin(), values.end(), palette.values.begin());
  palette.defined = kColours;
  return palette;
}

std::optional<Palette6> parseGimpPalette(std::string_view text, std::string& error) {
  std::vector<std::uint8_t> rgb;
  bool first = true;
  // Counts every line, skipped ones too, so that an error names the line as an editor numbers it.
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Drops the carriage return of a file with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (!line.starts_with("GIMP Palette")) {
        error = "not a GIMP palette: its first line is not \"GIMP Palette\"";
        return std::nullopt;
      }
      first = false;
      continue;
    }
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#' || line.starts_with("Name:") ||
        line.starts_with("Columns:")) {
      continue;
    }
    line.remove_prefix(start);
    int values[3];
    for (int& value : values) {
      // from_chars does not skip leading blanks, so they are removed before the first number and
      // again after each one. Text after the third number, such as a colour's name, is ignored:
      // "255 0 10 Red" gives 255, 0, 10.
      const auto [stop, fault] = std::from_chars(line.data(), line.data() + line.size(), value);
      if (fault != std::errc() || value < 0 || value > 255) {
        error = "not a GIMP palette: line " + std::to_string(number) + " is not three numbers from 0 to 255";
        return std::nullopt;
      }
      line.remove_prefix(static_cast<std::size_t>(stop - line.data()));
      // At the end of the line the search returns npos, and the minimum turns that into removing
      // what is left.
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    }
    for (int value : values) rgb.push_back(static_cast<std::uint8_t>(value));
  }
  // Still true only when the text had no line at all. A file with just its heading passes and
  // gives a palette of no colours.
  if (first) {
    error = "not a GIMP palette: it is empty";
    return std::nullopt;
  }
  if (rgb.size() / 3 > kColours) {
    error = "has " + std::to_string(rgb.size() / 3) + " colours, more than the 256 of a screen";
    return std::nullopt;
  }
  return paletteFromRgb8(rgb);
}

std::optional<kx::ImageFormat> formatForSize(int width, int height) {
  for (kx::ImageFormat format : {kx::Large, kx::Medium, kx::Small}) {
    if (width == kx::kImageWidth[format] && height == kx::kImageHeight[format]) return format;
  }
  return std::nullopt;
}

ImportResult composeScreen(kx::ImageFormat format, const std::vector<NamedImage>& images,
                           const std::optional<Palette6>& palette, Dither dither) {
  ImportResult result;
  std::vector<Slot> slots;
  if (result.error = layoutError(format, images, slots, result.about); !result.error.empty()) return result;

  ImportedScreen screen;
  // Places without an image keep this 0 and so show colour 0.
  screen.pixels.assign(kx::kScreenSize, 0);
  const bool allIndexed = std::all_of(images.begin(), images.end(), [](const NamedImage& i) { return i.image->indexed; });
  std::optional<Palette6> target = palette;
  // Without a given palette, the first image's own is tried for all of them. If any image
  // disagrees with it, the branch below that collects colours takes over.
  if (!target && allIndexed) target = paletteFromRgb8(images.front().image->palette);
  const bool keepAll = target && std::all_of(images.begin(), images.end(), [&](const NamedImage& i) {
    return keepsIndices(*i.image, *target);
  });

  if (keepAll || palette) {
    screen.palette = *target;
    for (const Slot& slot : slots) {
      // Decided image by image: with a given palette, one may keep its indices while the next is
      // matched by colour.
      if (keepsIndices(*slot.image->image, *target)) {
        fill(screen.pixels, slot, [](const Pixel& pixel) { return static_cast<std::uint8_t>(pixel.index); });
        continue;
      }
      std::unordered_map<Colour6, std::uint8_t> exact;
      // Runs from the last entry down so that, when a colour appears twice, the lower index is
      // written last and stays.
      for (int i = screen.palette.defined - 1; i >= 0; --i) exact[entry(screen.palette, i)] = static_cast<std::uint8_t>(i);
      // Counts pixels, not colours, and leaves out transparent ones, which fill handles itself.
      std::uint64_t moved = 0;
      fill(screen.pixels, slot, [&](const Pixel& pixel) {
        const auto found = exact.find(pixelColour6(pixel));
        if (found != exact.end()) return found->second;
        ++moved;
        return nearest(screen.palette, pixel);
      });
      if (moved > 0) {
        result.warnings.push_back(slot.image->name + ": " + std::to_string(moved) +
                                  (moved == 1 ? " pixel" : " pixels") +
                                  " of colours not in the palette moved to the nearest colour in it");
      }
    }
  } else {
    // A palette of the images' own colours in the order they come. When
    // slots stay empty or pixels are transparent, colour 0 is black.
    bool needsBlack = slots.size() < static_cast<std::size_t>(kx::imagesPerScreen(format)) &&
                      slots.front().rect.width < kx::kScreenWidth;
    std::vector<Colour6> order;
    std::unordered_map<Colour6, std::uint8_t> indices;
    for (const Slot& slot : slots) {
      const platform::PngImage& image = *slot.image->image;
      for (std::size_t at = 0; at < image.pixels.size() / (image.indexed ? 1 : 4); ++at) {
        const Pixel pixel = pixelAt(image, at);
        needsBlack = needsBlack || pixel.transparent;
        // The map serves as a set here: the 0 is a placeholder, and the true index is written once
        // the order is final.
        if (!pixel.transparent && indices.emplace(pixelColour6(pixel), 0).second) order.push_back(pixelColour6(pixel));
      }
    }
    // Black is added only if no pixel brought it. This comes before the size check, so 256 other
    // colours plus black make 257 and go to the shared palette.
    if (needsBlack && indices.emplace(0, 0).second) order.insert(order.begin(), 0);
    // Moves black to index 0 and keeps the rest in order: red, black, blue becomes black, red,
    // blue.
    if (needsBlack) std::stable_partition(order.begin(), order.end(), [](Colour6 c) { return c == 0; });
    if (order.size() > kColours) {
      // More colours than a screen holds: one palette made for them all.
      std::vector<RgbaImage> pictures;
      std::vector<PaletteSource> sources;
      pictures.reserve(slots.size());
      for (const Slot& slot : slots) pictures.push_back(rgbaOf(*slot.image->image));
      // The sources hold pointers to the pictures, so they are gathered only after the last
      // picture has been added.
      for (const RgbaImage& picture : pictures) sources.push_back({&picture, nullptr, nullptr});
      const SharedPalette shared = buildSharedPalette(sources, needsBlack, dither);
      std::copy(shared.values.begin(), shared.values.end(), screen.palette.values.begin());
      screen.palette.defined = shared.entries;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        const kx::ImageRect& rect = slots[i].rect;
        for (int y = 0; y < rect.height; ++y) {
          // Copies row by row, because a slot's rows lie next to each other in its own pixels but
          // a screen width apart on the screen.
          std::copy_n(shared.pixels[i].begin() + static_cast<std::ptrdiff_t>(y) * rect.width, rect.width,
                      screen.pixels.begin() + static_cast<std::ptrdiff_t>(rect.y + y) * kx::kScreenWidth + rect.x);
        }
      }
      screen.sourceColours = shared.sourceColours;
      screen.colours = usedColours(screen.pixels);
      result.screen = std::move(screen);
      return result;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Replaces the placeholder with the colour's final position and unpacks its three six-bit
      // parts into the palette.
      indices[order[i]] = static_cast<std::uint8_t>(i);
      screen.palette.values[3 * i] = static_cast<std::uint8_t>(order[i] >> 16);
      screen.palette.values[3 * i + 1] = static_cast<std::uint8_t>(order[i] >> 8 & 0xFF);
      screen.palette.values[3 * i + 2] = static_cast<std::uint8_t>(order[i] & 0xFF);
    }
    for (const Slot& slot : slots) {
      // The lookup cannot fail, since the pass above entered the colour of every opaque pixel in
      // these same slots.
      fill(screen.pixels, slot, [&](const Pixel& pixel) { return indices.at(pixelColour6(pixel)); });
    }
    screen.palette.defined = static_cast<int>(order.size());
  }
  screen.colours = usedColours(screen.pixels);
  result.screen = std::move(screen);
  return result;
}

}  // namespace kinetor::media
