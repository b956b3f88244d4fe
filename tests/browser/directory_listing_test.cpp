/*
 * Runs a directory scan and the sort after it against an in-memory DOS and compares the record
 * table with the expected texts. Cases put files and directories into the double, scanDirectory
 * fills the table and sets state.totalEntries, and sortEntries orders records 0 to totalEntries -
 * 1, both ends included. The sort comes second because it takes its range from the count the scan
 * leaves. The main suite repeats its cases under three search orders; later tests cover an
 * overfull directory, failing searches, and the sort by itself on random bytes.
 */
#include "browser/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/fake_dos.h"

namespace kinetor::browser {
namespace {

using dos::FakeDos;

struct Item {
  std::string name;
  std::uint8_t attribute;
  bool directory = false;
};

// One directory and the table it should give. The expected texts are exact, padding included: a
// script is its name filled with blanks to nine characters, a directory is a backslash and its
// full name.
struct ListingCase {
  const char* title;
  std::string where;  // the directory listed, "" for the root
  std::vector<Item> items;
  std::vector<std::string> expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the title in its
// messages, where it would otherwise dump the object's bytes.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.title; }

// Copies out the first totalEntries texts. Records past that count are not looked at here, so a
// test that cares about leftovers checks them itself.
std::vector<std::string> listedTexts(const EntryTable& entries, const BrowserState& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < state.totalEntries; ++i) texts.emplace_back(entries[i].view());
  return texts;
}

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, ListsAndSortsWhateverTheSearchOrder) {
  const ListingCase& c = GetParam();
  for (auto order : {FakeDos::SearchOrder::Insertion, FakeDos::SearchOrder::ReverseInsertion,
                     FakeDos::SearchOrder::ByName}) {
    FakeDos dos;
    dos.setSearchOrder(order);
    const std::string prefix = c.where.empty() ? "C:\\" : "C:\\" + c.where + "\\";
    if (!c.where.empty()) dos.addDirectory("C:\\" + c.where);
    for (const Item& item : c.items) {
      if (item.directory) {
        dos.addDirectory(prefix + item.name, item.attribute);
      } else {
        dos.addFile(prefix + item.name, "", item.attribute);
      }
    }
    if (!c.where.empty()) {
      ASSERT_EQ(dos.changeDirectory(c.where), 0);
    }

    // No case lists more than five records, so the leftover at index 7 is gone afterwards only if
    // the scan empties what it does not fill.
    EntryTable entries;
    entries[0] = BrowserEntry{"STALE"};  // an earlier scan's record
    entries[7] = BrowserEntry{"\\OLD"};
    BrowserState state;
    scanDirectory(dos, entries, state);
    sortEntries(entries, 0, static_cast<std::int16_t>(state.totalEntries - 1));

    EXPECT_EQ(listedTexts(entries, state), c.expected) << "search order " << static_cast<int>(order);
    for (int i = state.totalEntries; i < kEntryTableSize; ++i) {
      ASSERT_TRUE(entries[i].empty()) << "record " << i + 1;
    }
  }
}

constexpr std::uint8_t kDir = dos::kAttrDirectory;
constexpr std::uint8_t kArc = dos::kAttrArchive;

// Two cases rest on byte values. 0x21 is archive plus read-only and 0x30 is directory plus
// archive; neither equals 0x20 or 0x10, so neither is listed. In the last case the order is $
// (0x24), 1 (0x31), backslash (0x5C), ~ (0x7E), then 0x82, which a comparison of signed characters
// would put first.
INSTANTIATE_TEST_SUITE_P(
    Listing, ListingTest,
    ::testing::Values(
        ListingCase{"EmptyRootGivesThePlaceholder", "", {}, {"  NO ENTRIES"}},
        ListingCase{"RootWithNothingListable",
                    "",
                    {{"README", kArc}, {"INTRO.TXT", kArc}, {"INTRO.KX", kArc}},
                    {"  NO ENTRIES"}},
        ListingCase{"SubdirectoryWithoutScriptsHasTheParentOnly", "ANIM", {}, {"\\.."}},
        ListingCase{"ScriptPaddedToNine", "", {{"INTRO.KXS", kArc}}, {"INTRO    "}},
        ListingCase{"EightCharacterScript", "", {{"ABCDEFGH.KXS", kArc}}, {"ABCDEFGH "}},
        ListingCase{"AttributesAreEqualities",
                    "",
                    {{"READONLY.KXS", 0x21},
                     {"NOARCH.KXS", 0x00},
                     {"LISTED.KXS", kArc},
                     {"RO", 0x11, true},
                     {"ARCH", 0x30, true},
                     {"PLAIN", kDir, true}},
                    {"LISTED   ", "\\PLAIN"}},
        ListingCase{"DirectoryKeepsItsExtension",
                    "",
                    {{"SCRIPTS.KXS", kDir, true}, {"OLD.BAK", kDir, true}},
                    {"\\OLD.BAK", "\\SCRIPTS.KXS"}},
        ListingCase{"ScriptsAroundTheDirectories",
                    "TOP",
                    {{"ZETA.KXS", kArc}, {"_TMP.KXS", kArc}, {"ALPHA.KXS", kArc}, {"SUB", kDir, true}},
                    {"ALPHA    ", "ZETA     ", "\\..", "\\SUB", "_TMP     "}},
        ListingCase{"PrefixBeforeLonger",
                    "",
                    {{"ABC.KXS", kArc}, {"AB.KXS", kArc}, {"A.KXS", kArc}},
                    {"A        ", "AB       ", "ABC      "}},
        ListingCase{"DigitsAndSignsBeforeDirectoriesHighBytesAfter",
                    "",
                    {{"~Z.KXS", kArc},
                     {"1ST.KXS", kArc},
                     {"\x82T\x8A.KXS", kArc},
                     {"$A.KXS", kArc},
                     {"9", kDir, true}},
                    {"$A       ", "1ST      ", "\\9", "~Z       ", "\x82T\x8A      "}}),
    [](const auto& info) { return std::string(info.param.title); });

// Four digits keep number order and byte order the same: S0009 sorts before S0010, so script i
// belongs at index i of the sorted table.
std::string scriptName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "S%04d.KXS", i);
  return name;
}

// A listing that would overflow the table keeps the first records in byte
// order, whatever order the search gives them in (one run of the alphabet,
// no names missing from its middle), and the empty record after the last
// listed one, which the page logic walks back over.
TEST(ListingLimit, SixHundredScriptsListTheFirstInByteOrder) {
  for (auto order : {FakeDos::SearchOrder::Insertion, FakeDos::SearchOrder::ReverseInsertion,
                     FakeDos::SearchOrder::ByName}) {
    FakeDos dos;
    dos.setSearchOrder(order);
    // The shuffle keeps insertion order from coinciding with name order, and the fixed seed makes
    // a failing run repeatable.
    std::mt19937 random(600);
    std::vector<int> numbers(600);
    for (int i = 0; i < 600; ++i) numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (const int i : numbers) dos.addFile("C:\\" + scriptName(i), "");
    dos.addDirectory("C:\\ZZZ");  // a directory sorts after every S name: left out
    EntryTable entries;
    BrowserState state;
    scanDirectory(dos, entries, state);
    sortEntries(entries, 0, static_cast<std::int16_t>(state.totalEntries - 1));
    ASSERT_EQ(state.totalEntries, kMaxListed);
    for (int i = 0; i < kMaxListed; ++i) {
      ASSERT_EQ(std::string(entries[i].view()), scriptName(i).substr(0, 5) + "    ") << "record " << i + 1;
    }
    EXPECT_TRUE(entries[kEntryTableSize - 1].empty());
  }
}

// A search that fails part-way keeps what it found; the critical error is
// the handler's to report.
TEST(ListingFailure, SearchFailingPartWayKeepsTheFirstItems) {
  // The third search call fails, after E and D have been found in insertion order. Both stay, and
  // the sort turns them round to D, E.
  FakeDos dos;
  for (const char* name : {"E.KXS", "D.KXS", "C.KXS", "B.KXS", "A.KXS"}) dos.addFile(name, "");
  int criticalErrors = 0;
  const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t) { ++criticalErrors; });
  dos.injectFault(FakeDos::Operation::Search, 3);
  EntryTable entries;
  BrowserState state;
  scanDirectory(dos, entries, state);
  sortEntries(entries, 0, static_cast<std::int16_t>(state.totalEntries - 1));
  EXPECT_EQ(listedTexts(entries, state), (std::vector<std::string>{"D        ", "E        "}));
  EXPECT_EQ(criticalErrors, 1);
}

// The very first search call fails, so nothing is found and the table gets the same placeholder as
// an empty root. With one record there is nothing to sort.
TEST(ListingFailure, SearchFailingAtOnceGivesThePlaceholder) {
  FakeDos dos;
  dos.addFile("A.KXS", "");
  dos.injectFault(FakeDos::Operation::Search, 1);
  EntryTable entries;
  BrowserState state;
  scanDirectory(dos, entries, state);
  EXPECT_EQ(listedTexts(entries, state), std::vector<std::string>{"  NO ENTRIES"});
}

// The sort against a plain unsigned byte order, on texts full of bytes above
// 0x7F, duplicates of prefixes, and ranges that leave the rest untouched.
TEST(SortEntries, MatchesUnsignedByteOrder) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> length(1, kEntryTextSize - 1);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 50; ++round) {
    EntryTable entries;
    const int count = 1 + round * 9;
    for (int i = 0; i < count; ++i) {
      const int n = length(random);
      // The first draw picks 'A' about one time in four, which makes shared beginnings likely;
      // otherwise a second draw gives the byte. Zero is outside the range, so no text ends before
      // its length n.
      for (int k = 0; k < n; ++k) entries[i].text[k] = static_cast<char>(byte(random) % 4 == 0 ? 'A' : byte(random));
      entries[i].text[n] = 0;
    }
    // Above four records the range leaves out the first two and the last: a count of 10 sorts
    // indexes 2 to 8 and must leave 0, 1 and 9 alone. The first round has one record and sorts 0
    // to 0.
    const int first = count > 4 ? 2 : 0;
    const int last = count > 4 ? count - 2 : count - 1;
    // The expected list copies the whole table, empty records too, so the comparison at the end
    // also catches a write outside the sorted range.
    std::vector<std::string> expected;
    for (const BrowserEntry& entry : entries) expected.emplace_back(entry.view());
    // std::string compares char_traits<char>, which is unsigned byte order.
    std::sort(expected.begin() + first, expected.begin() + last + 1);

    sortEntries(entries, static_cast<std::int16_t>(first), static_cast<std::int16_t>(last));
    for (int i = 0; i < kEntryTableSize; ++i) {
      ASSERT_EQ(std::string(entries[i].view()), expected[i]) << "round " << round << " position " << i;
    }
  }
}

}  // namespace
}  // namespace kinetor::browser
