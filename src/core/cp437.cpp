#include "core/cp437.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>

namespace kinetor {

namespace {

// The row is the code's high hex digit and the column its low one: 0x81 is the second entry of row
// 8_, 0x00FC. An edit here also changes the UTF-8, reverse and Latin results, but not kAscii,
// which must be kept in step by hand.
constexpr std::array<char32_t, 256> kUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0_
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 1_
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 2_
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 3_
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 4_
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 5_
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 6_
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 7_
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 8_
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 9_
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A_
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B_
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C_
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D_
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E_
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F_
};

// Same order as kUnicode. Each entry must stay within 0x20 to 0x7E, because the Latin conversions
// return it unchecked. An entry left out would not fail to compile: the later ones would shift and
// the last become zero.
constexpr std::array<char, 256> kAscii = {
    ' ', 'o', 'o', '?', '?', '?', '?', '*', '#', 'o', '#', '?', '?', '?', '?', '*',
    '>', '<', '|', '!', 'P', 'S', '-', '|', '^', 'v', '>', '<', '+', '-', '^', 'v',
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', '?',
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '?', '?', '!', '<', '>',
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',
    'a', 'B', 'G', 'p', 'S', 's', 'u', 't', 'F', 'O', 'O', 'd', '8', 'f', 'e', 'n',
    '=', '+', '>', '<', '|', '|', '/', '~', 'o', '.', '.', 'v', 'n', '2', '#', ' ',
};

constexpr std::array<utf8::Encoded, 256> makeUtf8() {
  std::array<utf8::Encoded, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = utf8::encode(kUnicode[i]);
  return table;
}

// Built once by the compiler, so a lookup only indexes it, and it lasts as long as the program.
constexpr std::array<utf8::Encoded, 256> kUtf8 = makeUtf8();

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) { return kUnicode[code]; }

std::string_view cp437ToUtf8(std::uint8_t code) {
  return kUtf8[code].view();
}

std::string cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Bytes below 0x80 are copied and not looked up, so 0x0A stays a line feed where the table
    // would give the picture 0x25D9.
    if (byte < 0x80) {
      out += c;
    } else {
      out += cp437ToUtf8(byte);
    }
  }
  return out;
}

// Searches the table from the front, up to 255 comparisons: 0x00E9 is found at 0x82. A control
// character such as 0x0A has no entry and gives nullopt.
std::optional<std::uint8_t> cp437FromUnicode(char32_t codePoint) {
  // 0x00 shares the space's glyph; the space itself is the answer.
  for (std::size_t i = 1; i < kUnicode.size(); ++i) {
    if (kUnicode[i] == codePoint) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

char cp437ToAscii(std::uint8_t code) { return kAscii[code]; }

// Takes an ISO 8859-1 byte, not a code page 437 one: ¼ is 0xBC here but 0xAC there.
bool isLatin9Replacement(std::uint8_t byte) {
  static constexpr std::array<std::uint8_t, 8> kReplaced = {0xA4, 0xA6, 0xA8, 0xB4,
                                                            0xB8, 0xBC, 0xBD, 0xBE};
  return std::find(kReplaced.begin(), kReplaced.end(), byte) != kReplaced.end();
}

std::uint8_t cp437ToLatin1(std::uint8_t code) {
  const char32_t c = kUnicode[code];
  // The two ranges leave out 0x7F to 0x9F. Code 0x81 is 0x00FC and returns 0xFC; code 0xB0 is
  // 0x2591, too large for a byte, and returns "#".
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(kAscii[code]);
}

std::uint8_t cp437ToLatin9(std::uint8_t code) {
  const std::uint8_t latin1 = cp437ToLatin1(code);
  // The check needs the converted byte, so the Latin-1 step comes first: code 0xAC becomes 0xBC,
  // which is one of the eight, and ends as "?".
  return isLatin9Replacement(latin1) ? static_cast<std::uint8_t>(kAscii[code]) : latin1;
}

}  // namespace kinetor
