// Every text KINETOR shows on its own screens, in Italian and English. The
// tables are constant; a text is looked up in the current language each time
// it is drawn.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/message_code.h"

namespace kinetor {

enum class Language : std::uint8_t { Italian = 0, English = 1 };

inline Language toggled(Language language) {
  return language == Language::Italian ? Language::English : Language::Italian;
}

// The run-time bytes the whole program shares: the language (Italian at every
// start, flipped by F4) and the message waiting to be reported.
struct Session {
  Language language = Language::Italian;
  MessageCode pendingMessage = NoMessage;
};

inline constexpr int kMenuEntries = 13;
inline constexpr int kPromptEntries = 16;

std::string_view menuText(Language language, int index);         // 0 to 12
std::string_view errorText(Language language, MessageCode code);  // 1 to 16
std::string_view promptText(Language language, int index);        // 0 to 15

}  // namespace kinetor
