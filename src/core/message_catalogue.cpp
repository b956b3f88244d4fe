/*
 * Hands out fixed texts from tables that have one half for each language. Each of the three public
 * functions turns its enum value into an index and passes it, with its own table, to one shared
 * lookup that checks the range. The views returned point into string literals, so they stay valid
 * for the whole run and need no freeing. The language comes in with each call and is not
 * remembered, so a switch takes effect at the next lookup.
 */
#include "core/message_catalogue.h"

#include <array>
#include <cstddef>

namespace kinetor {
namespace {

inline constexpr int kErrorEntries = 16;

// Each half must list its N texts by position. Too many fail to compile, but too few still compile
// and leave the last entries empty, and a line dropped from the middle moves every later text up
// by one.
template <std::size_t N>
using TextTable = std::array<std::array<std::string_view, N>, 2>;

// Indexed by Language (0 Italian, 1 English), then by entry.
constexpr TextTable<kMenuEntries> kMenuTexts = {{
    {
        "F1  Istruzioni",
        "F2",
        "F3  Cambio Drive",
        "F4  Italiano <-> Inglese",
        "F5  Visione File",
        "F6  Editazione File",
        "F7  Creazione Nuovo File",
        "F8",
        "F9",
        "F10 Shell DOS",
        "",
        "",
        "ESC Uscita",
    },
    {
        "F1  Help",
        "F2",
        "F3  Change Drive",
        "F4  Italian <-> English",
        "F5  List",
        "F6  Edit",
        "F7  Create New",
        "F8",
        "F9",
        "F10 Shell DOS",
        "",
        "",
        "ESC Quit",
    },
}};

// Entry k - 1 is the text of MessageCode k; 7 and 12 are never produced.
constexpr TextTable<kErrorEntries> kErrorTexts = {{
    {
        "MEMORIA INSUFFICIENTE",
        "IMPOSSIBILE CREARE IL FILE KX",
        "ERRORE NELLA SCRITTURA DEL FILE KX",
        "ERRORE NELLA LETTURA DELLE IMMAGINI",
        "FILE NON TROVATO",
        "TITOLO ERRATO",
        "",
        "FORMATO ILLEGALE",
        "NOMI DELLE IMMAGINI ERRATI",
        "CARATTERE ILLEGALE NELLA SEQUENZA",
        "SEQUENZA ERRATA",
        "",
        "ERRORE NEL DISCO",
        "ERRORE NEL DISPOSITIVO",
        "CARATTERE NON VALIDO",
        "DRIVE ILLEGALE",
    },
    {
        "NOT ENOUGH MEMORY",
        "IMPOSSIBLE CREATION OF FILE KX",
        "KX WRITING ERROR",
        "IMAGES READING ERROR",
        "FILE NOT FOUND",
        "INVALID TITLE",
        "",
        "INVALID FORMAT",
        "IMAGE NAMES ERROR",
        "INVALID CHARACTER IN SEQUENCE",
        "INVALID SEQUENCE",
        "",
        "DISK ERROR",
        "DEVICE ERROR",
        "INVALID CHARACTER",
        "INVALID DRIVE",
    },
}};

// The blanks hold places, since a prompt's enum value is its position: ten entries come before
// "PRESS ANY KEY", which is Prompt 10.
constexpr TextTable<kPromptEntries> kPromptTexts = {{
    {
        "",
        "",
        "EXIT per tornare in KINETOR",
        "TROPPO LUNGA !",
        "INSERIRE NUOVO DRIVE",
        "",
        "",
        "Directory Corrente :",
        "",
        "COMPILAZIONE IN CORSO",
        "PREMI UN TASTO",
        "",
        "",
        "",
        "",
        "USCIRE ? (S/N)",
    },
    {
        "",
        "",
        "EXIT to return in KINETOR",
        "TOO LONG !",
        "ENTER NEW DRIVE",
        "",
        "",
        " Current Directory :",
        "",
        "COMPILING...",
        "PRESS ANY KEY",
        "",
        "",
        "",
        "",
        "QUIT ? (Y/N)",
    },
}};

// Any language byte other than 0 reads as English, so a stray value can never
// index past the tables.
constexpr int half(Language language) { return language == Language::Italian ? 0 : 1; }

template <std::size_t N>
std::string_view lookUp(const TextTable<N>& table, Language language, int index) {
  // The index is signed because NoMessage arrives as -1. It and an index past the end give an
  // empty view, not a read outside the table.
  if (index < 0 || static_cast<std::size_t>(index) >= N) return {};
  return table[half(language)][static_cast<std::size_t>(index)];
}

}  // namespace

std::string_view menuText(Language language, MenuEntry entry) {
  return lookUp(kMenuTexts, language, static_cast<int>(entry));
}

std::string_view errorText(Language language, MessageCode code) {
  // Codes start at 1, so NotEnoughMemory reads entry 0 and InvalidDrive, 16, reads entry 15, the
  // last.
  return lookUp(kErrorTexts, language, static_cast<int>(code) - 1);
}

std::string_view promptText(Language language, Prompt prompt) {
  return lookUp(kPromptTexts, language, static_cast<int>(prompt));
}

}  // namespace kinetor
