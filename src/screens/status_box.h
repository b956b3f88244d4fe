// The StatusBox (screens/layout.h), through which the program speaks to the
// user. Its colours and shadow belong to the main
// screen; everything here writes character bytes only.
#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/console.h"
#include "core/message_catalogue.h"
#include "screens/layout.h"

namespace kinetor::screens {

// The report's beep.
inline constexpr std::uint16_t kReportToneHertz = 800;
inline constexpr std::uint16_t kReportToneMilliseconds = 50;

// The first column of a centred text of `length` characters: 58 - length / 2,
// so an odd length has its extra character on the right.
int statusTextColumn(std::size_t length);

// 42 blanks over the box.
void clearStatusBox(terminal::Console& console);
// Menu entry 0 ("F1  Help"), centred; the box is not cleared first.
void showHint(terminal::Console& console, Language language);
// Clears the box, then writes the text centred.
void showStatusText(terminal::Console& console, std::string_view text);
// Shows the code's error text with one beep, waits for a key without taking
// it, puts the hint back and clears session.pendingMessage. Code 1 to 16.
void reportMessage(terminal::Console& console, Session& session, MessageCode code);

}  // namespace kinetor::screens
