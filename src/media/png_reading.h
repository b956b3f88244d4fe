// A PNG read through the platform's decoder and then held to what its own
// chunks say, the same on every platform: a decoder may pass on a palette
// index that has no colour, or drop a transparency list longer than the
// palette without a word.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image_codec.h"

namespace kinetor::media {

// As platform::readPngBytes, and refused when a pixel's index or a tRNS
// entry lies beyond the PLTE, naming the first such index.
platform::PngReadResult readCheckedPng(std::span<const std::uint8_t> bytes, int maxWidth, int maxHeight);

// The check alone, on a decoded image and its file's bytes: empty when sound.
std::string paletteFault(std::span<const std::uint8_t> bytes, const platform::PngImage& image);

}  // namespace kinetor::media
