/*
 * Builds a TerminalProfile from the locale's character set, COLORTERM and a terminfo entry. The
 * locale and COLORTERM come first, so they apply even when no entry can be loaded. Loading an
 * entry makes it ncurses' current one, and the capability lookups read from it until it is freed
 * at the end. The finished profile is what decides whether the program can draw at all.
 */
#include "platform/posix/terminal_capabilities.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"

// term.h defines lower-case macros (lines, columns, bell, ...): it comes last
// and only the tiget* functions are used after it.
#include <curses.h>
#include <term.h>

namespace kinetor::platform {

namespace {

// Makes one spelling out of many: "UTF-8", "utf8" and "utf_8" all give "UTF8", and "ISO-8859-15"
// gives "ISO885915".
std::string normalisedCodeset(std::string_view codeset) {
  std::string plain;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    plain += upperAscii(c);
  }
  return plain;
}

struct KeyCapability {
  const char* name;
  terminal::KeyCode key;
};

constexpr KeyCapability kKeyCapabilities[] = {
    {"kf1", terminal::kKeyF1},     {"kf2", terminal::kKeyF2},     {"kf3", terminal::kKeyF3},    {"kf4", terminal::kKeyF4},
    {"kf5", terminal::kKeyF5},     {"kf6", terminal::kKeyF6},     {"kf7", terminal::kKeyF7},    {"kf8", terminal::kKeyF8},
    {"kf9", terminal::kKeyF9},     {"kf10", terminal::kKeyF10},   {"khome", terminal::kKeyHome}, {"kend", terminal::kKeyEnd},
    {"kcuu1", terminal::kKeyUp},   {"kcud1", terminal::kKeyDown}, {"kcub1", terminal::kKeyLeft}, {"kcuf1", terminal::kKeyRight},
    {"kpp", terminal::kKeyPgUp},   {"knp", terminal::kKeyPgDn},   {"kich1", terminal::kKeyInsert}, {"kdch1", terminal::kKeyDelete},
    {"kent", terminal::kKeyEnter},
};

std::string stringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr returns null for a capability the entry lacks and (char*)-1 for a name that is no
  // string capability. Both become an empty string, which callers read as "not there".
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

bool setupTerminfo(const char* term, int fd) {
  int status = 0;
  // With a status pointer, setupterm returns an error; with a null one it would print a message
  // and exit the program.
  return setupterm(term, fd, &status) == OK;
}

}  // namespace

terminal::GlyphSet glyphSetForCodeset(std::string_view codeset) {
  const std::string plain = normalisedCodeset(codeset);
  if (plain == "UTF8") return terminal::GlyphSet::Unicode;
  if (plain == "ISO88591") return terminal::GlyphSet::Latin1;
  if (plain == "ISO885915") return terminal::GlyphSet::Latin9;
  // Drawing falls back to ASCII while input falls back to UTF-8: "ANSI_X3.4-1968" becomes
  // "ANSIX3.41968", matches nothing, and gives Ascii here but Utf8 from inputCharsetForCodeset.
  return terminal::GlyphSet::Ascii;
}

LocaleEncoding localeEncodingForCodeset(std::string_view codeset) {
  const std::string plain = normalisedCodeset(codeset);
  if (plain == "ISO88591") return LocaleEncoding::Latin1;
  if (plain == "ISO885915") return LocaleEncoding::Latin9;
  // In an ASCII locale the terminal most likely still sends UTF-8.
  return LocaleEncoding::Utf8;
}

terminal::InputCharset inputCharsetForCodeset(std::string_view codeset) {
  switch (localeEncodingForCodeset(codeset)) {
    case LocaleEncoding::Latin1:
      return terminal::InputCharset::Latin1;
    case LocaleEncoding::Latin9:
      return terminal::InputCharset::Latin9;
    case LocaleEncoding::Utf8:
      break;
  }
  return terminal::InputCharset::Utf8;
}

bool announcesTrueColour(const char* colorterm) {
  if (colorterm == nullptr) return false;
  return std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0;
}

std::string environmentCodeset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // The environment names a locale that cannot be loaded: answer with the C library's name for
  // plain ASCII.
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  // Copied into a string before freelocale, since the returned pointer may belong to the locale.
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

TerminalProfile loadTerminalProfile(const char* term, int fd) {
  TerminalProfile profile;
  const std::string codeset = environmentCodeset();
  profile.capabilities.glyphs = glyphSetForCodeset(codeset);
  profile.inputCharset = inputCharsetForCodeset(codeset);
  profile.capabilities.trueColour = announcesTrueColour(std::getenv("COLORTERM"));

  // The null test matters: setupterm given a null name would look up TERM by itself.
  const bool known = term != nullptr && *term != '\0' && setupTerminfo(term, fd);
  if (known) {
    profile.name = term;
  } else if (setupTerminfo("xterm", fd)) {
    profile.name = "xterm";
  } else {
    // No terminfo database at all: what xterm and its followers do.
    profile.name = "";
    profile.capabilities.colours = 8;
    profile.capabilities.backColourErase = true;
    // Returns before the tiget* calls, which need a loaded entry. The key list stays empty and
    // movesCursor keeps its default of true, so drawsOnTerminal accepts this profile.
    return profile;
  }

  const int colours = tigetnum(const_cast<char*>("colors"));
  // tigetnum gives a negative number when the entry states no colour count; that and 0 both become
  // 8.
  profile.capabilities.colours = colours > 0 ? colours : 8;
  profile.capabilities.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  for (const KeyCapability& capability : kKeyCapabilities) {
    std::string bytes = stringCapability(capability.name);
    // Keys the entry lacks are left out, so no pair holds an empty sequence.
    if (!bytes.empty()) profile.keys.emplace_back(std::move(bytes), capability.key);
  }
  profile.keypadTransmit = stringCapability("smkx");
  profile.keypadLocal = stringCapability("rmkx");
  profile.lineDrawing =
      terminal::lineDrawingFromAcsc(stringCapability("acsc"), stringCapability("smacs"), stringCapability("rmacs"));
  profile.movesCursor = !stringCapability("cup").empty();
  // Must come after the last lookup. The strings taken from the entry are already copies, so they
  // outlive it.
  del_curterm(cur_term);
  return profile;
}

bool drawsOnTerminal(const TerminalProfile& profile, std::string& error) {
  if (profile.movesCursor) return true;
  error = "KINETOR needs a terminal that can move its cursor; TERM=" + profile.name + " cannot";
  return false;
}

}  // namespace kinetor::platform
