// Paths to and from the program's own text, which is UTF-8 on every host. A
// std::filesystem::path made from a plain std::string reads the bytes in the
// C library's narrow encoding, which on Windows is a single-byte code page:
// every path the program names goes through these instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kinetor {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace kinetor
