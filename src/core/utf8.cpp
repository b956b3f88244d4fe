/*
 * Builds characters from single bytes, keeping an unfinished sequence between calls until its last
 * byte lets decode judge the whole.
 */
#include "core/utf8.h"

namespace kinetor::utf8 {

Reader::Result Reader::take(unsigned char byte) {
  if (held_ > 0 && isContinuation(byte)) {
    bytes_[held_++] = static_cast<char>(byte);
    if (held_ < needed_) return {};
    const Character character = decode(std::string_view(bytes_.data(), held_));
    held_ = 0;
    // E0 80 80 ends here: each byte fits its place, but decode refuses the overlong form.
    if (character.length == 0) return {};
    return {true, character.point};
  }
  held_ = 0;
  const std::size_t length = sequenceLength(byte);
  if (length == 1) return {true, byte};
  if (length == 0) return {};
  bytes_[0] = static_cast<char>(byte);
  held_ = 1;
  needed_ = length;
  return {};
}

}  // namespace kinetor::utf8
