// The 20-byte text fields of the KX head (title, author): each character
// complemented, then a zero byte when the text is shorter than the field.
#pragma once

#include <span>

namespace kinetor::compiler {

// Encodes a zero-terminated text in place: cuts it to 20 characters by a zero
// byte at position 20, then complements its bytes one by one while the text,
// measured anew before each byte, goes on. A 0xFF byte becomes 0x00 and so
// ends the encoding there: the bytes behind it stay as they were. The buffer
// must hold at least 21 bytes; a shorter one is cut at its last byte.
void encodeText(std::span<char> text);

}  // namespace kinetor::compiler
