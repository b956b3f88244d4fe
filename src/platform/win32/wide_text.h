// Text between the program's bytes and the Windows wide-character calls. DOS
// names and command lines are code page 437 bytes; host names and messages
// for the user's terminal are UTF-8 inside the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kinetor::platform {

// Each byte as its code page 437 character (ASCII as itself).
std::wstring wideFromDos(std::string_view bytes);
// The code page 437 bytes of the text; nothing when a character has none.
std::optional<std::string> dosFromWide(std::wstring_view text);

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace kinetor::platform
