// Code page 437 as a terminal can show it: the Unicode glyph of every code,
// the byte an ISO-8859-1 terminal shows for it, and a plain ASCII stand-in.
// Every result is printable: no control byte of the screen reaches a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinetor {

// The glyph's code point; 0x00 shows as a space, 0x01-0x1F and 0x7F as the
// PC's pictures.
char32_t cp437ToUnicode(std::uint8_t code);
// The glyph as UTF-8, one to three bytes.
std::string_view cp437ToUtf8(std::uint8_t code);
// A DOS text with its bytes 0x80 to 0xFF as their glyphs in UTF-8; ASCII,
// controls included, is left to the caller.
std::string cp437TextToUtf8(std::string_view text);
// The code whose glyph this is; a space is 0x20, never 0x00.
std::optional<std::uint8_t> cp437FromUnicode(char32_t codePoint);
// A printable ASCII character: + for corners and joints, - and | for lines,
// # for blocks and shades, a close letter or ? for the rest.
char cp437ToAscii(std::uint8_t code);
// The glyph's ISO-8859-1 byte when it has one (never a C0 or C1 control),
// else the ASCII stand-in.
std::uint8_t cp437ToLatin1(std::uint8_t code);
// The same for ISO 8859-15, which gave eight ISO 8859-1 bytes other
// characters (the euro sign, Œ, œ, ...), two of them code page 437's ¼ and ½.
std::uint8_t cp437ToLatin9(std::uint8_t code);
// True for those eight bytes.
bool isLatin9Replacement(std::uint8_t byte);

}  // namespace kinetor
