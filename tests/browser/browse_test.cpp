#include "browser/browse.h"

#include <gtest/gtest.h>

#include "browser/browser_harness.h"
#include "core/message_catalogue.h"

namespace kinetor::browser {
namespace {

using namespace terminal;  // the key constants

struct NavigationCase {
  const char* title;
  int records;  // scripts in the directory; 0 gives the placeholder alone
  std::vector<KeyCode> keys;
  int selected;
  int pageFirst;
  std::vector<CommandCode> commands = {};
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.title; }

class NavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTest, SelectionLandsWhereTheKeysLeadIt) {
  const NavigationCase& c = GetParam();
  BrowserHarness h;
  h.addScripts(c.records);
  h.run(c.keys);
  EXPECT_EQ(h.commands, c.commands);
  EXPECT_EQ(h.state.selected, c.selected);
  EXPECT_EQ(h.state.pageFirst, c.pageFirst);
  // What the user sees agrees: the page's first record heads column 1 and
  // only the selected record's bar is lit.
  EXPECT_EQ(h.row(kGridRow1, kTextColumn1, kTextColumn1 + 8),
            std::string(recordText(h.entries, c.pageFirst)).substr(0, 9));
  EXPECT_EQ(h.highlightedCell(), (c.selected - 1) % kPageSize + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NavigationTest,
    ::testing::Values(
        // The placeholder alone: every move keeps record 1; Enter, F5, F6 do nothing.
        NavigationCase{"PlaceholderMoves", 0,
                       {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyPgUp, kKeyPgDn, kKeyHome, kKeyEnd},
                       1, 1},
        NavigationCase{"PlaceholderCommands", 0, {kKeyEnter, kKeyF5, kKeyF6, kKeyF9}, 1, 1},
        // Keys without a function, F2 and F8 among them, do nothing.
        NavigationCase{"FreeKeys", 30, keys({times(kKeyDown, 4), {kKeyF2, kKeyF8, kKeyInsert}}), 5, 1},
        NavigationCase{"PlaceholderNewScript", 0, {kKeyF7}, 1, 1, {NewScript}},
        // 30 records: columns of 9, the last one short.
        NavigationCase{"RightWithNothingThere", 30, keys({times(kKeyDown, 21), {kKeyRight}}), 22, 1},
        NavigationCase{"RightIntoTheShortColumn", 30, keys({times(kKeyDown, 20), {kKeyRight}}), 30, 1},
        NavigationCase{"LeftInTheFirstColumn", 30, keys({times(kKeyDown, 8), {kKeyLeft}}), 9, 1},
        NavigationCase{"RightAcrossTheColumns", 30, times(kKeyRight, 4), 28, 1},
        NavigationCase{"LeftBack", 30, keys({times(kKeyRight, 3), times(kKeyLeft, 2)}), 10, 1},
        NavigationCase{"DownOnTheLastOfAShortPage", 30, times(kKeyDown, 35), 30, 1},
        NavigationCase{"PgDnOnAShortPageIsEnd", 30, {kKeyPgDn}, 30, 1},
        NavigationCase{"UpOnRecordOne", 30, {kKeyUp}, 1, 1},
        NavigationCase{"PgUpOnTheFirstPage", 30, keys({times(kKeyDown, 4), {kKeyPgUp}}), 1, 1},
        NavigationCase{"HomeOnTheFirstPage", 30, keys({times(kKeyDown, 4), {kKeyHome}}), 1, 1},
        // Exactly one full page: the page after it does not exist.
        NavigationCase{"DownPastAFullLastPage", 36, times(kKeyDown, 36), 1, 1},
        NavigationCase{"DownPastItFromEnd", 36, {kKeyEnd, kKeyDown}, 36, 1},
        NavigationCase{"PgDnOnAFullLastPage", 36, keys({times(kKeyDown, 5), {kKeyPgDn}}), 1, 1},
        // 37 records: a second page of one.
        NavigationCase{"DownOntoPageTwo", 37, times(kKeyDown, 36), 37, 37},
        NavigationCase{"UpBackToPageOne", 37, keys({times(kKeyDown, 36), {kKeyUp}}), 36, 1},
        NavigationCase{"PgDnOnPageTwo", 37, {kKeyPgDn, kKeyPgDn}, 37, 37},
        NavigationCase{"PgUpFromPageTwo", 37, {kKeyPgDn, kKeyPgUp}, 1, 1},
        NavigationCase{"HomeFromPageTwo", 37, {kKeyEnd, kKeyHome}, 1, 1},
        // 80 records: three pages, the last of eight.
        NavigationCase{"DownOntoPageThree", 80, times(kKeyDown, 72), 73, 73},
        NavigationCase{"PgDnOnPageThree", 80, times(kKeyPgDn, 3), 80, 73},
        NavigationCase{"EndFromPageOne", 80, {kKeyEnd}, 80, 73},
        NavigationCase{"PgUpFromTheLastPage", 80, {kKeyEnd, kKeyPgUp}, 37, 37},
        NavigationCase{"UpFromPageThree", 80, {kKeyPgDn, kKeyPgDn, kKeyUp}, 72, 37},
        NavigationCase{"RightOnPageThree", 80, {kKeyPgDn, kKeyPgDn, kKeyRight}, 73, 73},
        NavigationCase{"RightOnAFullPage", 80, keys({{kKeyPgDn}, times(kKeyRight, 4)}), 64, 37},
        // Where the selection is after a command.
        NavigationCase{"AfterCompile", 80, keys({times(kKeyDown, 4), {kKeyEnter}}), 5, 1, {CompileScript}},
        NavigationCase{"AfterList", 80, keys({times(kKeyDown, 4), {kKeyF5}}), 5, 1, {ListScript}},
        NavigationCase{"AfterEdit", 80, keys({{kKeyPgDn}, times(kKeyDown, 3), {kKeyF6}}), 40, 37, {EditScript}},
        NavigationCase{"AfterPlay", 80, keys({{kKeyPgDn}, times(kKeyDown, 3), {kKeyF9}}), 40, 37, {PlayScript}},
        NavigationCase{"AfterNewScript", 80, keys({times(kKeyDown, 2), {kKeyF7}}), 3, 1, {NewScript}},
        // F10 leaves remembered as the page was drawn.
        NavigationCase{"AfterShell", 80, keys({times(kKeyDown, 4), {kKeyF10}}), 1, 1, {DosShell}},
        NavigationCase{"AfterShellOnPageTwo", 80, keys({{kKeyPgDn}, times(kKeyDown, 3), {kKeyF10}}), 37, 37,
                       {DosShell}},
        // More than the table holds: the listing ends at 499 and the 14th
        // page's cells past the table stay empty.
        NavigationCase{"EndOfAnOverfullDirectory", 600, {kKeyEnd}, 499, 469},
        NavigationCase{"DownToTheEndOfIt", 600, keys({{kKeyEnd}, {kKeyDown}}), 499, 469},
        NavigationCase{"PgDnThroughIt", 600, times(kKeyPgDn, 15), 499, 469}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(BrowseDirectories, EnterReturnsToRecordOneAndFunctionKeysSkipDirectories) {
  BrowserHarness h;
  h.addScripts(40);
  h.dos.addDirectory("SUB");  // sorts after the scripts: record 41
  h.run(keys({{kKeyEnd}, {kKeyF5, kKeyF6, kKeyF9}}));
  EXPECT_TRUE(h.commands.empty());
  EXPECT_EQ(h.state.selected, 41);

  h.run({kKeyEnter});
  EXPECT_EQ(h.commands, std::vector<CommandCode>{EnterDirectory});
  EXPECT_EQ(h.state.pageFirst, 1);
  EXPECT_EQ(h.state.selected, 1);

  h.run(keys({{kKeyEnd}, {kKeyF7}}));
  EXPECT_EQ(h.commands.back(), NewScript);
}

TEST(BuildSelectedName, BaseNamePlusExtension) {
  for (const auto& [record, name] : std::vector<std::pair<std::string, std::string>>{
           {"INTRO    ", "INTRO.KXS"}, {"ABCDEFGH ", "ABCDEFGH.KXS"}, {"A        ", "A.KXS"}}) {
    EntryTable entries{};
    std::snprintf(entries[3].text, sizeof entries[3].text, "%s", record.c_str());
    BrowserState state;
    state.selected = 4;
    SelectedName selected;
    buildSelectedName(entries, state, selected);
    EXPECT_EQ(selected.view(), name);
  }
}

// A move within the page changes two bars' colours and nothing else.
TEST(BrowseScreen, MoveRewritesOnlyTwoBars) {
  BrowserHarness h;
  h.addScripts(80);
  h.run({kKeyDown, kKeyRight});
  std::vector<TextScreen> screens;
  for (const auto& event : h.backend.events()) {
    if (event.kind == HeadlessBackend::EventKind::ReadKey) screens.push_back(event.screen);
  }
  ASSERT_EQ(screens.size(), 2u);
  screens.push_back(h.console.screen());
  for (std::size_t k = 1; k < screens.size(); ++k) {
    int attributes = 0;
    int characters = 0;
    for (int i = 0; i < kScreenBytes; ++i) {
      if (screens[k - 1].bytes[i] != screens[k].bytes[i]) ++(i % 2 ? attributes : characters);
    }
    EXPECT_EQ(characters, 0) << "move " << k;
    EXPECT_EQ(attributes, 2 * kBarWidth) << "move " << k;
  }
}

// The page is drawn and the bar lit before a pending message is reported;
// the key that dismisses it is then acted on.
TEST(BrowseMessages, ReportedAfterTheBarAndDismissedByAnActingKey) {
  BrowserHarness h;
  h.addScripts(10);
  h.session.pendingMessage = InvalidFormat;
  h.state.remembered = 4;
  h.run({kKeyEsc, 'Y'});
  EXPECT_EQ(h.commands, std::vector<CommandCode>{Quit});
  EXPECT_EQ(h.session.pendingMessage, NoMessage);

  const auto tones = h.backend.eventsOf(HeadlessBackend::EventKind::ToneStart);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].value, 800u);
  EXPECT_EQ(BrowserHarness::trim(BrowserHarness::rowOf(tones[0].screen, 20, 37, 78)),
            errorText(Language::English, InvalidFormat));
  EXPECT_EQ(tones[0].screen.attribute(kBarColumns[0], kGridRow1 + 3), kBarOn);
  EXPECT_EQ(BrowserHarness::rowOf(tones[0].screen, kGridRow1 + 3, kTextColumn1, kTextColumn1 + 8),
            "S004     ");
}

TEST(BrowseKeys, HelpSwallowsItsClosingKey) {
  BrowserHarness h;
  h.addScripts(3);
  h.run({kKeyF1, kKeyEsc, 'Y'});
  EXPECT_TRUE(h.commands.empty());  // the Esc closed the help; 'Y' alone means nothing
  EXPECT_EQ(h.highlightedCell(), 1);
}

TEST(BrowseKeys, QuitCancelledKeepsBrowsing) {
  BrowserHarness h;
  h.addScripts(3);
  h.run({kKeyDown, kKeyEsc, 'S', kKeyDown});  // S is the Italian yes
  EXPECT_TRUE(h.commands.empty());
  EXPECT_EQ(h.state.selected, 3);
  EXPECT_EQ(h.statusBox(), menuText(Language::English, MenuEntry::Help));
}

TEST(BrowseKeys, LanguageSwitchRedrawsTheLabelsOnly) {
  BrowserHarness h;
  h.addScripts(3);
  h.run({kKeyDown, kKeyF4});
  EXPECT_EQ(h.session.language, Language::Italian);
  EXPECT_EQ(h.statusBox(), menuText(Language::Italian, MenuEntry::Help));
  EXPECT_EQ(h.row(23, 6, 25), promptText(Language::Italian, Prompt::CurrentDirectory));
  EXPECT_EQ(h.highlightedCell(), 2);
  h.run({kKeyF4});
  EXPECT_EQ(h.session.language, Language::English);
}

}  // namespace
}  // namespace kinetor::browser
