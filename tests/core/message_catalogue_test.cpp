/*
 * Checks the menu, error and prompt texts in Italian and English: exact wording for chosen
 * entries, then width and character range over whole tables, then the empty result for an index
 * outside them. look brings the three lookups under one signature, so that the tests can loop over
 * tables and plain indices.
 */
#include "core/message_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace kinetor {
namespace {

constexpr Language kBoth[] = {Language::Italian, Language::English};

enum class Table { Menu, Error, Prompt };

// The index is cast to the enum of the chosen table without a check, so the caller has to keep to
// that table's range.
std::string_view look(Table table, Language language, int index) {
  switch (table) {
    case Table::Menu: return menuText(language, static_cast<MenuEntry>(index));
    case Table::Error: return errorText(language, static_cast<MessageCode>(index));
    case Table::Prompt: return promptText(language, static_cast<Prompt>(index));
  }
  // Each enumerator returns above; this is reached only by a Table value that is none of them.
  return {};
}

struct Entry {
  Table table;
  int index;
  std::string_view italian;
  std::string_view english;
};

// The entries other code draws, compares or lays out by length.
constexpr Entry kEntries[] = {
    {Table::Menu, 0, "F1  Istruzioni", "F1  Help"},
    {Table::Menu, 1, "F2", "F2"},
    {Table::Menu, 3, "F4  Italiano <-> Inglese", "F4  Italian <-> English"},
    {Table::Menu, 9, "F10 Shell DOS", "F10 Shell DOS"},
    {Table::Menu, 10, "", ""},
    {Table::Menu, 12, "ESC Uscita", "ESC Quit"},
    {Table::Error, NotEnoughMemory, "MEMORIA INSUFFICIENTE", "NOT ENOUGH MEMORY"},
    {Table::Error, ImageReadError, "ERRORE NELLA LETTURA DELLE IMMAGINI", "IMAGES READING ERROR"},
    {Table::Error, FileNotFound, "FILE NON TROVATO", "FILE NOT FOUND"},
    {Table::Error, 7, "", ""},
    {Table::Error, InvalidFormat, "FORMATO ILLEGALE", "INVALID FORMAT"},
    {Table::Error, InvalidSequence, "SEQUENZA ERRATA", "INVALID SEQUENCE"},
    {Table::Error, 12, "", ""},
    {Table::Error, DiskError, "ERRORE NEL DISCO", "DISK ERROR"},
    {Table::Error, InvalidDrive, "DRIVE ILLEGALE", "INVALID DRIVE"},
    {Table::Prompt, 0, "", ""},
    {Table::Prompt, 2, "EXIT per tornare in KINETOR", "EXIT to return in KINETOR"},
    {Table::Prompt, 7, "Directory Corrente :", " Current Directory :"},
    {Table::Prompt, 9, "COMPILAZIONE IN CORSO", "COMPILING..."},
    {Table::Prompt, 15, "USCIRE ? (S/N)", "QUIT ? (Y/N)"},
};

// Empty strings in the list are expectations as well: those indices must give no text in either
// language. The trace names a failing entry by table and index, such as 1/7 for error 7.
TEST(MessageCatalogue, EntriesInBothLanguages) {
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(std::to_string(static_cast<int>(e.table)) + "/" + std::to_string(e.index));
    EXPECT_EQ(look(e.table, Language::Italian, e.index), e.italian);
    EXPECT_EQ(look(e.table, Language::English, e.index), e.english);
  }
}

TEST(MessageCatalogue, TextsFitTheStatusBoxAndArePlainAscii) {
  std::size_t longestError = 0;
  for (Language language : kBoth) {
    for (Table table : {Table::Menu, Table::Error, Table::Prompt}) {
      // Error texts run from 1 to 16, while menu entries and prompts start at 0 and end one below
      // their count. A new error code needs the 16 raised here, and the 17 in the last test with
      // it.
      const int first = table == Table::Error ? 1 : 0;
      const int last = table == Table::Menu ? kMenuEntries - 1 : table == Table::Error ? 16 : kPromptEntries - 1;
      for (int index = first; index <= last; ++index) {
        const std::string_view text = look(table, language, index);
        SCOPED_TRACE(std::string(text));
        EXPECT_LE(text.size(), 42u);
        for (char c : text) {
          // The cast makes a byte past ASCII read as 128 or more even where char is signed, so it
          // fails at the upper bound.
          EXPECT_GE(static_cast<unsigned char>(c), 0x20);
          EXPECT_LT(static_cast<unsigned char>(c), 0x7F);
          if (table == Table::Error) {
            EXPECT_FALSE(c >= 'a' && c <= 'z');
          }
        }
        if (table == Table::Error) longestError = std::max(longestError, text.size());
      }
    }
  }
  // An exact value, not a ceiling: "ERRORE NELLA LETTURA DELLE IMMAGINI" has 35 characters. A
  // longer error text fails here although it may still be within the 42 allowed above.
  EXPECT_EQ(longestError, 35u);
}

// The bottom box lays the current directory out behind prompt 7 at a fixed
// column, so both languages must give it the same width.
TEST(MessageCatalogue, CurrentDirectoryLabelHasOneWidth) {
  // The English label reaches 20 only with its leading blank, so trimming that blank would shift
  // the directory by one column.
  EXPECT_EQ(promptText(Language::Italian, Prompt::CurrentDirectory).size(), 20u);
  EXPECT_EQ(promptText(Language::English, Prompt::CurrentDirectory).size(), 20u);
}

// The count itself is the first index past the end, since entries start at 0; -1 tests the lower
// side.
TEST(MessageCatalogue, IndicesOutsideTheTablesGiveNoText) {
  for (Language language : kBoth) {
    EXPECT_EQ(menuText(language, static_cast<MenuEntry>(-1)), "");
    EXPECT_EQ(menuText(language, static_cast<MenuEntry>(kMenuEntries)), "");
    EXPECT_EQ(errorText(language, NoMessage), "");
    EXPECT_EQ(errorText(language, static_cast<MessageCode>(17)), "");
    EXPECT_EQ(promptText(language, static_cast<Prompt>(kPromptEntries)), "");
  }
}

}  // namespace
}  // namespace kinetor
