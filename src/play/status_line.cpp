/*
 * Builds the player's status row as plain text from a StatusFields value and keeps nothing between
 * calls. statusText joins the fields into one string, taking the times from formatPlayTime and the
 * speed from formatSpeed. It then makes every byte printable and fits the string to the width
 * asked for.
 */
#include "play/status_line.h"

#include <cstdio>

namespace kinetor::play {

std::string formatPlayTime(std::chrono::microseconds time) {
  // Fractions are cut, not rounded: 65,390,000 microseconds give 653 tenths and 65 seconds, shown
  // as 1:05.3. A negative time counts as zero.
  const std::int64_t tenths = time.count() < 0 ? 0 : time.count() / 100000;
  const std::int64_t seconds = tenths / 10;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(tenths % 10));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(tenths % 10));
  }
  return text;
}

std::string formatSpeed(int exponent) {
  if (exponent >= 0) return "x" + std::to_string(1LL << exponent);
  // The exponent is negated because a shift by a negative count is undefined: -1 gives x1/2.
  return "x1/" + std::to_string(1LL << -exponent);
}

std::string statusText(const StatusFields& fields, int columns) {
  if (columns <= 0) return {};
  std::string line = " ";
  if (fields.ended) {
    line += "END  ";
  } else if (fields.paused) {
    line += "PAUSED  ";
  }
  // A warning comes first: it is shown only for a while.
  if (!fields.warning.empty()) {
    line += fields.warning;
    line += "  ";
  }
  line += "frame " + std::to_string(fields.frame) + "/" + std::to_string(fields.frames);
  line += fields.image < 0 ? "  blank" : "  image " + std::to_string(fields.image + 1);
  line += "  " + formatPlayTime(fields.time) + "/" + formatPlayTime(fields.total);
  line += "  " + formatSpeed(fields.speedExponent);
  line += fields.loop ? "  loop on" : "  loop off";
  if (fields.dropped > 0) line += "  dropped " + std::to_string(fields.dropped);
  line += "  ";
  line += fields.name;
  if (fields.fileCount > 1) {
    line += " (" + std::to_string(fields.fileNumber) + "/" + std::to_string(fields.fileCount) + ")";
  }
  // Bytes outside printable ASCII (a name in another encoding) would make a
  // cell count of bytes wrong.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  // Pads a short line and cuts a long one; by now a cut cannot split a character.
  line.resize(static_cast<std::size_t>(columns), ' ');
  return line;
}

}  // namespace kinetor::play
