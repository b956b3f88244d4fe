/*
 * Puts a set of images onto one 6-bit palette and gives back an index per pixel.
 * buildSharedPalette counts the colours first, then tries three ways in order: keeping the stored
 * indices, one entry per colour, quantising. The first that fits fills the palette and returns.
 * The last two go through mapEach, which runs the images on a WorkPool, so the tables its jobs
 * read are finished before it starts.
 */
#include "media/shared_palette.h"

#include <algorithm>

#include "core/work_pool.h"

namespace kinetor::media {
namespace {

constexpr int kEntries = 256;

// Palettes are compared by content, not by pointer. The loop starts with the first source, so its
// palette is tested for null before it is dereferenced.
bool sharesOnePalette(const std::vector<PaletteSource>& sources) {
  if (sources.empty()) return false;
  for (const PaletteSource& s : sources) {
    if (!s.indices || !s.palette || *s.palette != *sources.front().palette) return false;
  }
  return true;
}

// Transparent means alpha 0 exactly; a pixel of alpha 1 counts as opaque here and in the loops
// below.
bool anyTransparent(const RgbaImage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] == 0) return true;
  }
  return false;
}

void setEntry(SharedPalette& out, int at, const Rgb6& c) {
  out.values[3 * at] = c.r;
  out.values[3 * at + 1] = c.g;
  out.values[3 * at + 2] = c.b;
}

Rgb6 sixOf(const std::uint8_t* p) { return {sixBitsOf(p[0]), sixBitsOf(p[1]), sixBitsOf(p[2])}; }

// Each source's pixels, by `mapOne` on `threads` threads, kept in order.
template <typename MapOne>
void mapEach(const std::vector<PaletteSource>& sources, int threads, Progress& progress, SharedPalette& out,
             const MapOne& mapOne) {
  WorkPool<std::vector<std::uint8_t>> pool(threads);
  std::size_t next = 0;
  while (next < sources.size() || !pool.empty()) {
    if (next < sources.size() && !pool.full()) {
      const PaletteSource& source = sources[next++];
      // The job holds references, so `sources` and `mapOne` must outlive the pool.
      pool.add([&mapOne, &source] { return mapOne(source); });
      continue;
    }
    out.pixels.push_back(pool.take());
    progress.update(out.pixels.size());
  }
}

}  // namespace

SharedPalette buildSharedPalette(const std::vector<PaletteSource>& sources, bool reserveBlack, Dither dither,
                                 const MappingProgress& progress, int threads) {
  SharedPalette out;
  for (const PaletteSource& s : sources) reserveBlack = reserveBlack || anyTransparent(*s.image);

  // The images' own colours, in the order they first come.
  std::vector<std::int16_t> entryOf(ColourHistogram::kColours, -1);
  std::vector<std::uint32_t> order;
  if (reserveBlack) {
    entryOf[0] = 0;
    order.push_back(0);
  }
  ColourHistogram histogram;
  for (const PaletteSource& s : sources) {
    const std::vector<std::uint8_t>& rgba = s.image->rgba;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      if (rgba[i + 3] == 0) continue;
      histogram.add(rgba[i], rgba[i + 1], rgba[i + 2]);
      const std::uint32_t key = ColourHistogram::keyOf(sixOf(&rgba[i]));
      // One key past 256 is let in on purpose: a size of 257 tells the test for exact colours
      // below that they do not fit. The entry 256 it gets is then not used.
      if (entryOf[key] < 0 && order.size() <= kEntries) {
        entryOf[key] = static_cast<std::int16_t>(std::min<std::size_t>(order.size(), kEntries));
        order.push_back(key);
      }
    }
  }
  out.sourceColours = static_cast<int>(histogram.distinct().size());

  if (sharesOnePalette(sources)) {
    const std::vector<std::uint8_t>& rgb = *sources.front().palette;
    const int entries = static_cast<int>(std::min<std::size_t>(rgb.size() / 3, kEntries));
    const bool blackFirst = entries > 0 && sixBitsOf(rgb[0]) == 0 && sixBitsOf(rgb[1]) == 0 && sixBitsOf(rgb[2]) == 0;
    // Transparent pixels become index 0, so with black reserved the indices can stay only if the
    // shared palette's own first colour is black.
    if (!reserveBlack || blackFirst) {
      out.way = PaletteWay::KeptIndices;
      out.entries = entries;
      for (int i = 0; i < entries; ++i) setEntry(out, i, sixOf(&rgb[3 * i]));
      for (const PaletteSource& s : sources) {
        std::vector<std::uint8_t> pixels = *s.indices;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          if (s.image->rgba[4 * i + 3] == 0) pixels[i] = 0;
        }
        out.pixels.push_back(std::move(pixels));
      }
      return out;
    }
  }

  if (order.size() <= kEntries) {
    out.way = PaletteWay::ExactColours;
    out.entries = static_cast<int>(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) setEntry(out, static_cast<int>(i), ColourHistogram::colourOf(order[i]));
    NoProgress quiet;
    mapEach(sources, threads, quiet, out, [&](const PaletteSource& s) {
      const std::vector<std::uint8_t>& rgba = s.image->rgba;
      std::vector<std::uint8_t> pixels(rgba.size() / 4, 0);
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The counting loop gave each opaque pixel's key an entry, so no -1 is met here;
        // transparent pixels keep the vector's 0.
        if (rgba[4 * i + 3] != 0) pixels[i] = static_cast<std::uint8_t>(entryOf[ColourHistogram::keyOf(sixOf(&rgba[4 * i]))]);
      }
      return pixels;
    });
    return out;
  }

  out.way = PaletteWay::Quantised;
  const int first = reserveBlack ? 1 : 0;
  // With black reserved, at most 255 colours are asked for, and black put in front moves them up
  // to start at entry 1.
  std::vector<Rgb6> palette = quantiseColours(histogram, kEntries - first, threads);
  if (reserveBlack) palette.insert(palette.begin(), Rgb6{});
  out.entries = static_cast<int>(palette.size());
  for (int i = 0; i < out.entries; ++i) setEntry(out, i, palette[i]);
  // This moves the palette away, so `out` has to be filled before it.
  const PaletteMapper mapper(std::move(palette), first);
  const std::unique_ptr<Progress> mapping = progress ? progress(sources.size()) : std::make_unique<NoProgress>();
  mapEach(sources, threads, *mapping, out, [&](const PaletteSource& s) { return mapper.map(*s.image, dither); });
  return out;
}

}  // namespace kinetor::media
