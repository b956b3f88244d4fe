// A text as one single-quoted word, the quoting of /bin/sh and of ffmpeg's
// concat lists alike: "'Anna'", and a quote inside closed, escaped and
// opened again, "'O'\''Neil'". Whatever the text holds, it stays one word.
#pragma once

#include <string>
#include <string_view>

namespace kinetor {

inline std::string shellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace kinetor
