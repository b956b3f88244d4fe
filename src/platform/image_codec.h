// Writes an indexed-colour PNG (8 bits a pixel, a PLTE of 256 entries) with
// libpng: the natural form of a VGA 320x200 screen of palette indices.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kinetor::platform {

// `rgb` is 256 colours of three 8-bit bytes; `pixels` width * height indices,
// row by row from the top. Empty on success, else a one-line reason.
std::string writeIndexedPng(const std::filesystem::path& path, int width, int height,
                            std::span<const std::uint8_t, 768> rgb, std::span<const std::uint8_t> pixels);

}  // namespace kinetor::platform
