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

// The menu's entries, in the order the help screen lists them.
enum class MenuEntry : std::uint8_t {
  Help, F2, ChangeDrive, SwitchLanguage, List, Edit, CreateNew, F8, F9, DosShell, Blank10, Blank11, Quit,
};
inline constexpr int kMenuEntries = 13;

// The prompts the program shows; the table's other entries are empty.
enum class Prompt : std::uint8_t {
  ShellExit = 2,         // "EXIT to return in KINETOR"
  TooLong = 3,           // "TOO LONG !"
  NewDrive = 4,          // "ENTER NEW DRIVE"
  CurrentDirectory = 7,  // " Current Directory :"
  Compiling = 9,         // "COMPILING..."
  PressAnyKey = 10,      // "PRESS ANY KEY"
  QuitQuestion = 15,     // "QUIT ? (Y/N)"
};
inline constexpr int kPromptEntries = 16;

std::string_view menuText(Language language, MenuEntry entry);
std::string_view errorText(Language language, MessageCode code);  // 1 to 16
std::string_view promptText(Language language, Prompt prompt);

}  // namespace kinetor
