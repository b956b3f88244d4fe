// A PNG read the same on every platform: the platform's decoder only inflates
// and unfilters the samples; the head, the palette, tRNS, grey and 16-bit
// samples are taken here from the file's own chunks, and every fault is told
// in KINETOR's words. A decoder may also pass on a palette index that has no
// colour, or drop a transparency list longer than the palette without a word:
// both are refused here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image_codec.h"

namespace kinetor::media {

// A palette PNG keeps its indices and palette; any other kind becomes 8-bit
// RGBA (16-bit samples taken as sRGB, like 8-bit ones, rounded to 8 bits; a
// tRNS colour transparent). An image wider than maxWidth or taller than
// maxHeight is refused from its head, before any pixel is decoded. Refused
// too when a pixel's index or a tRNS entry lies beyond the PLTE, naming the
// first such index.
platform::PngReadResult readCheckedPng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight);

// The palette check alone, on a decoded image and its file's bytes: empty
// when sound.
std::string paletteFault(std::span<const std::uint8_t> bytes, const platform::PngImage& image);

}  // namespace kinetor::media
