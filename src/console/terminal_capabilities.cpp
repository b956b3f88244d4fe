/*
 * Builds a TerminalProfile from the environment and the terminfo database. The locale's codeset
 * and COLORTERM decide glyphs, input charset and true colour before terminfo is opened, so they
 * hold even when no entry is found. The colour count, erase behaviour and key sequences then come
 * from the given terminal's entry, from xterm's, or from fixed defaults.
 */
#include "console/terminal_capabilities.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// term.h defines lower-case macros (lines, columns, bell, ...): it comes last
// and only the tiget* functions are used after it.
#include <curses.h>
#include <term.h>

namespace kinetor::console {

namespace {

// Makes spellings of one codeset compare equal: "utf8" and "UTF-8" both become "UTF8",
// "iso_8859-1" becomes "ISO88591".
std::string normalisedCodeset(std::string_view codeset) {
  std::string plain;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return plain;
}

struct KeyCapability {
  const char* name;
  KeyCode key;
};

constexpr KeyCapability kKeyCapabilities[] = {
    {"kf1", kKeyF1},     {"kf2", kKeyF2},     {"kf3", kKeyF3},    {"kf4", kKeyF4},
    {"kf5", kKeyF5},     {"kf6", kKeyF6},     {"kf7", kKeyF7},    {"kf8", kKeyF8},
    {"kf9", kKeyF9},     {"kf10", kKeyF10},   {"khome", kKeyHome}, {"kend", kKeyEnd},
    {"kcuu1", kKeyUp},   {"kcud1", kKeyDown}, {"kcub1", kKeyLeft}, {"kcuf1", kKeyRight},
    {"kpp", kKeyPgUp},   {"knp", kKeyPgDn},   {"kich1", kKeyInsert}, {"kdch1", kKeyDelete},
    {"kent", kKeyEnter},
};

std::string stringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr answers null for an absent capability and -1 for a name that is no string capability;
  // both become an empty string here.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

bool setupTerminfo(const char* term, int fd) {
  int status = 0;
  // With a status pointer, setupterm reports failure by its result; with a null one it would print
  // a message and end the program.
  return setupterm(term, fd, &status) == OK;
}

}  // namespace

// An unknown codeset falls back to ASCII for output, whereas inputCharsetForCodeset falls back to
// UTF-8.
GlyphSet glyphSetForCodeset(std::string_view codeset) {
  const std::string plain = normalisedCodeset(codeset);
  if (plain == "UTF8") return GlyphSet::Unicode;
  if (plain == "ISO88591") return GlyphSet::Latin1;
  if (plain == "ISO885915") return GlyphSet::Latin9;
  return GlyphSet::Ascii;
}

InputCharset inputCharsetForCodeset(std::string_view codeset) {
  const std::string plain = normalisedCodeset(codeset);
  if (plain == "ISO88591") return InputCharset::Latin1;
  if (plain == "ISO885915") return InputCharset::Latin9;
  // In an ASCII locale the terminal most likely still sends UTF-8.
  return InputCharset::Utf8;
}

bool announcesTrueColour(const char* colorterm) {
  if (colorterm == nullptr) return false;
  return std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0;
}

std::string environmentCodeset() {
  // The empty name takes the locale from the environment, and the process's own locale stays
  // unchanged.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // Reached when the environment names a locale that cannot be loaded. This codeset matches none
  // of the known names, so glyphs become ASCII and input UTF-8.
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  // Copied into a string because the returned text belongs to the locale freed next.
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

  // A null name would make setupterm look up TERM itself, so null and empty names go straight to
  // the xterm attempt.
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
    return profile;
  }

  const int colours = tigetnum(const_cast<char*>("colors"));
  // tigetnum gives a negative number when the entry states no colours; such terminals are treated
  // as having 8.
  profile.capabilities.colours = colours > 0 ? colours : 8;
  profile.capabilities.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  for (const KeyCapability& capability : kKeyCapabilities) {
    std::string bytes = stringCapability(capability.name);
    // Keys missing from the entry are left out, so every stored sequence has at least one byte.
    if (!bytes.empty()) profile.keys.emplace_back(std::move(bytes), capability.key);
  }
  profile.keypadTransmit = stringCapability("smkx");
  profile.keypadLocal = stringCapability("rmkx");
  // Comes last because it frees the entry that the tiget functions read; the profile holds its own
  // copies of the strings.
  del_curterm(cur_term);
  return profile;
}

}  // namespace kinetor::console
