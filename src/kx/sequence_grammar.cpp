/*
 * Computes the frame limit from format and screen count, and spells sequence words as script
 * tokens.
 */
#include "kx/sequence_grammar.h"

namespace kinetor::kx {

std::uint16_t frameLimit(ImageFormat format, std::uint8_t screenCount) {
  if (format > Small) return 0;
  // SMALL with 22 screens gives 352, the largest count a checked head allows.
  return static_cast<std::uint16_t>(screenCount * kImagesPerScreen[format]);
}

std::string frameToken(std::uint16_t frameIndex) {
  return std::to_string(static_cast<unsigned>(frameIndex) + 1);
}

std::string delayToken(std::uint16_t delay) { return kDelayLetter + std::to_string(delay); }

std::string loopEndToken(std::uint16_t count) { return kLoopEndLetter + std::to_string(count); }

}  // namespace kinetor::kx
