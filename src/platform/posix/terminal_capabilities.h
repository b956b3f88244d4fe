// What the terminal can do and what its keys send, from the terminfo entry of
// TERM (through ncurses), the locale's character set and COLORTERM.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/author_setting.h"
#include "terminal/console.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"

namespace kinetor::platform {

struct TerminalProfile {
  std::string name;  // the terminfo entry used: TERM, or "xterm" in its stead
  terminal::TerminalCapabilities capabilities;
  terminal::InputCharset inputCharset = terminal::InputCharset::Utf8;
  std::vector<std::pair<std::string, terminal::KeyCode>> keys;  // kf1..kf10, khome, ...
  std::string keypadTransmit;  // smkx: the entry's key strings assume it
  std::string keypadLocal;     // rmkx
  terminal::LineDrawing lineDrawing;  // acsc, smacs, rmacs
  bool movesCursor = true;     // cup: without it no screen can be drawn (TERM=dumb)
};

// nl_langinfo(CODESET) of the user's locale to what the terminal shows and
// sends: UTF-8, ISO 8859-1 or -15, anything else plain ASCII.
terminal::GlyphSet glyphSetForCodeset(std::string_view codeset);
terminal::InputCharset inputCharsetForCodeset(std::string_view codeset);
LocaleEncoding localeEncodingForCodeset(std::string_view codeset);
// COLORTERM=truecolor or 24bit, as terminals with 24-bit colour announce it.
bool announcesTrueColour(const char* colorterm);

// The character set of LC_CTYPE as the environment sets it, read without
// changing the program's own locale.
std::string environmentCodeset();

// Reads the terminfo entry for `term`; an unknown or missing TERM falls back
// to "xterm", and with no terminfo at all to fixed xterm-like defaults.
TerminalProfile loadTerminalProfile(const char* term, int fd);

// A program that draws needs a terminal that can move its cursor (TERM=dumb
// cannot); false with the message for the user when this one cannot.
bool drawsOnTerminal(const TerminalProfile& profile, std::string& error);

}  // namespace kinetor::platform
