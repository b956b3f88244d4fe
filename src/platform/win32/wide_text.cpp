/*
 * Converts strings between bytes and UTF-16 in two independent pairs. The code page 437 pair goes
 * character by character, passing ASCII through and looking the rest up in a table; only its way
 * back to bytes can refuse a text. The UTF-8 pair lets Windows measure the result first and then
 * fill a string of that size.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include "core/cp437.h"

namespace kinetor::platform {

std::wstring wideFromDos(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    // Through unsigned, because a plain char may be signed: 0x82 would be -126 and pass the ASCII
    // test.
    const auto code = static_cast<std::uint8_t>(byte);
    // Every code page 437 glyph lies in the Basic Multilingual Plane.
    text += code < 0x80 ? static_cast<wchar_t>(code) : static_cast<wchar_t>(cp437ToUnicode(code));
  }
  return text;
}

std::optional<std::string> dosFromWide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t character : text) {
    if (character < 0x80) {
      bytes += static_cast<char>(character);
      continue;
    }
    const auto code = cp437FromUnicode(static_cast<char32_t>(character));
    if (!code) return std::nullopt;
    bytes += static_cast<char>(*code);
  }
  return bytes;
}

std::wstring wideFromUtf8(std::string_view text) {
  // Windows treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

}  // namespace kinetor::platform
