#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/headless_backend.h"
#include "core/message_catalogue.h"
#include "screens/layout.h"
#include "support/fake_dos.h"

namespace kinetor::app {
namespace {

using namespace terminal;  // the key constants
using browser::CommandCode;

// The DOS double with a look at the screen when the compile opens the
// script and when the listing starts.
class WatchedDos : public dos::FakeDos {
 public:
  std::function<void(std::string_view)> onOpen;
  std::function<void()> onSearch;

  std::unique_ptr<dos::DosFile> openFile(std::string_view name, dos::OpenMode mode) override {
    if (onOpen) onOpen(name);
    return FakeDos::openFile(name, mode);
  }
  int findFirstEntry(std::string_view pattern, std::uint8_t mask, dos::FoundEntry& entry) override {
    if (onSearch) onSearch();
    return FakeDos::findFirstEntry(pattern, mask, entry);
  }
};

struct ToolRun {
  bool shell;
  ExternalTool tool;
  std::string name;
  bool player = false;
  bool operator==(const ToolRun&) const = default;
};

// Records what the main loop hands over and leaves the screen as a child
// program would: scribbled over, the cursor shown.
class RecordingPrograms : public ExternalPrograms {
 public:
  std::vector<ToolRun> runs;
  std::string configuredFrom;
  MessageCode shellRefusal = NoMessage;

  void readConfiguration(dos::DosServices&, std::string_view programPath) override {
    configuredFrom = programPath;
  }
  void runDosShell(Console& console, dos::DosServices&, Session& session) override {
    runs.push_back({true, ExternalTool::Editor, ""});
    if (shellRefusal != NoMessage) {
      session.pendingMessage = shellRefusal;
      return;
    }
    scribble(console);
  }
  void runExternalTool(ExternalTool tool, std::string_view name, Console& console, dos::DosServices&) override {
    runs.push_back({false, tool, std::string(name)});
    scribble(console);
  }
  void runPlayer(std::string_view name, Console& console, dos::DosServices&) override {
    runs.push_back({false, ExternalTool::Editor, std::string(name), true});
    scribble(console);
  }

 private:
  static void scribble(Console& console) {
    console.fillCells(1, 1, kColumns, kRows, '#', CellPlane::Character);
    console.setCursorShape(CursorShape::Normal);
  }
};

constexpr char kGoodScript[] = "Good one\r\nLARGE\r\n.\r\nE\r\n.\r\n";
constexpr char kBadScript[] = "Bad one\r\nHUGE\r\n.\r\nE\r\n.\r\n";

struct MainLoopHarness {
  WatchedDos dos;
  HeadlessBackend backend;
  Console console{backend};
  RecordingPrograms programs;
  std::unique_ptr<AppState> app = makeAppState();
  MainLoop loop{console, dos, programs, *app};
  bool ended = false;

  MainLoopHarness() { dos.setProgramPath("C:\\KINETOR\\KINETOR.EXE"); }

  void run(const std::vector<KeyCode>& keys) {
    for (KeyCode key : keys) backend.pushKey(key);
    try {
      runProgram(loop, "A. Author");
      ended = true;
    } catch (const OutOfKeys&) {
    }
  }

  std::string row(const TextScreen& screen, int row, int col1, int col2) const {
    std::string text;
    for (int col = col1; col <= col2; ++col) text += static_cast<char>(screen.character(col, row));
    return text;
  }
  std::string statusBox(const TextScreen& screen) const {
    std::string text = row(screen, 20, 37, 78);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  // Records fill each column of a page top to bottom, then the next column.
  static int gridColumnOf(int record) { return (record - 1) % (screens::kGridRows * screens::kGridColumns) / screens::kGridRows + 1; }
  static int gridRowOf(int record) { return screens::gridRow((record - 1) % screens::kGridRows + 1); }
  std::string gridText(const TextScreen& screen, int record) const {
    const int column = screens::gridTextColumn(gridColumnOf(record));
    return row(screen, gridRowOf(record), column, column + 8);  // "\\" and eight characters at most
  }
  bool highlighted(const TextScreen& screen, int record) const {
    return screen.attribute(screens::gridBarColumn(gridColumnOf(record)), gridRowOf(record)) == kAttrHighlight;
  }
  // The main screen is whole: the banner, the grid frame, the label, the hint.
  bool mainScreenWhole(const TextScreen& screen, Language language) const {
    return row(screen, 3, 10, 16) == "KINETOR" && screen.character(6, 7) == 0xDA &&
           screen.character(74, 17) == 0xD9 && row(screen, 23, 6, 25) == promptText(language, Prompt::CurrentDirectory) &&
           screen.character(1, 1) == ' ';
  }
  std::vector<HeadlessBackend::Event> tones() const {
    return backend.eventsOf(HeadlessBackend::EventKind::ToneStart);
  }
};

TEST(StartUp, PreparesEverythingThenShowsRecordOne) {
  MainLoopHarness h;
  h.dos.addFile("ALPHA.KXS", kGoodScript);
  h.dos.addFile("BETA.KXS", kGoodScript);
  h.run({});
  const TextScreen& screen = h.console.screen();
  EXPECT_TRUE(h.mainScreenWhole(screen, Language::Italian));
  EXPECT_EQ(h.statusBox(screen), menuText(Language::Italian, MenuEntry::Help));
  EXPECT_EQ(h.gridText(screen, 1), "ALPHA    ");
  EXPECT_TRUE(h.highlighted(screen, 1));
  EXPECT_FALSE(h.highlighted(screen, 2));
  EXPECT_EQ(h.row(screen, 23, 27, 29), "C:\\");
  EXPECT_EQ(h.console.cursorShape(), CursorShape::Hidden);
  EXPECT_EQ(h.programs.configuredFrom, "C:\\KINETOR\\KINETOR.EXE");
  EXPECT_EQ(h.dos.environment().at("PROMPT"), "[KINETOR] $p$g");
  EXPECT_TRUE(h.tones().empty());
}

TEST(StartUp, CriticalErrorOfTheFirstListingIsReportedAtTheFirstKeyWait) {
  MainLoopHarness h;
  h.dos.addFile("ALPHA.KXS", kGoodScript);
  h.dos.injectFault(dos::FakeDos::Operation::Search, 1);
  h.run({'q'});
  const auto tones = h.tones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(h.statusBox(tones[0].screen), errorText(Language::Italian, DiskError));
  EXPECT_EQ(h.gridText(tones[0].screen, 1), "  NO ENTR");
  EXPECT_EQ(h.row(tones[0].screen, 23, 27, 29), "C: ");
}

// The road of one compile: the progress text on view while it runs, then
// either the hint at once or the message after the page is listed again.
TEST(CompileRoad, SuccessShowsTheHintAgainWithoutATone) {
  MainLoopHarness h;
  h.dos.addFile("ALPHA.KXS", kGoodScript);
  h.dos.addFile("GOOD.KXS", kGoodScript);
  h.app->session.language = Language::English;
  std::vector<std::string> onView;
  h.dos.onOpen = [&](std::string_view name) {
    if (name == "GOOD.KXS") onView.push_back(h.statusBox(h.backend.lastScreen()));
  };
  // What the terminal shows while the folder is listed again.
  std::vector<std::string> shownWhenListing;
  h.dos.onSearch = [&] { shownWhenListing.push_back(h.statusBox(h.backend.lastScreen())); };
  h.run({kKeyDown, kKeyEnter});
  ASSERT_EQ(onView, std::vector<std::string>{"COMPILING..."});
  ASSERT_EQ(shownWhenListing.size(), 2u);
  EXPECT_EQ(shownWhenListing[1], "F1  Help");
  EXPECT_TRUE(h.dos.exists("GOOD.KX"));
  EXPECT_TRUE(h.tones().empty());
  const TextScreen& screen = h.console.screen();
  EXPECT_EQ(h.statusBox(screen), "F1  Help");
  EXPECT_TRUE(h.highlighted(screen, 2));  // the compiled script, listed again
  EXPECT_EQ(h.gridText(screen, 2), "GOOD     ");
  EXPECT_EQ(h.gridText(screen, 3), std::string(9, ' '));  // the KX file is not listed
  EXPECT_EQ(h.app->selectedName.view(), "");
}

TEST(CompileRoad, FailureIsReportedAfterTheRedrawAndTheDismissingKeyActs) {
  MainLoopHarness h;
  h.dos.addFile("BAD.KXS", kBadScript);
  h.dos.addFile("OTHER.KXS", kGoodScript);
  h.app->session.language = Language::English;
  // What the terminal shows while the folder is listed again.
  std::vector<std::string> boxWhenListing;
  h.dos.onSearch = [&] { boxWhenListing.push_back(h.statusBox(h.backend.lastScreen())); };
  // Enter compiles; Enter dismisses the message and compiles again; Esc
  // dismisses the second one and asks; Y quits.
  h.run({kKeyEnter, kKeyEnter, kKeyEsc, 'Y'});
  EXPECT_TRUE(h.ended);
  EXPECT_FALSE(h.dos.exists("BAD.KX"));

  // After each failed compile the box is blank until the report.
  ASSERT_EQ(boxWhenListing.size(), 3u);
  EXPECT_EQ(boxWhenListing[1], "");
  EXPECT_EQ(boxWhenListing[2], "");

  const auto tones = h.tones();
  ASSERT_EQ(tones.size(), 2u);
  for (const auto& tone : tones) {
    EXPECT_EQ(h.statusBox(tone.screen), "INVALID FORMAT");
    EXPECT_TRUE(h.highlighted(tone.screen, 1));
    EXPECT_EQ(h.gridText(tone.screen, 1), "BAD      ");
    EXPECT_EQ(h.gridText(tone.screen, 2), "OTHER    ");
  }
  // The quit question came from the Esc that ended the second report.
  const auto reads = h.backend.eventsOf(HeadlessBackend::EventKind::ReadKey);
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(h.statusBox(reads[3].screen), "QUIT ? (Y/N)");
  // The exit screen is left: rows 6 to 25 blank, the banner kept, the cursor shown.
  const TextScreen& screen = h.backend.lastScreen();
  EXPECT_EQ(h.row(screen, 3, 10, 16), "KINETOR");
  EXPECT_EQ(h.row(screen, 20, 1, 80), std::string(80, ' '));
  EXPECT_EQ(h.backend.lastPresented().cursorShape, CursorShape::Normal);
  EXPECT_EQ(h.backend.lastPresented().cursorRow, 24);
}

// F9: a compile only when the KX file is out of date, shown as Enter's, then
// the player; a failed compile is reported as Enter's and plays nothing.
TEST(PlayRoad, CompilesWhenOutOfDateThenPlays) {
  MainLoopHarness h;
  h.dos.addFile("GOOD.KXS", kGoodScript);
  h.app->session.language = Language::English;
  std::vector<std::string> compiling;
  int replacements = 0;
  h.dos.onOpen = [&](std::string_view) { compiling.push_back(h.statusBox(h.backend.lastScreen())); };
  const auto compiles = [&] {
    const int now = h.dos.callCount(dos::FakeDos::Operation::CreateReplacement);
    const int made = now - replacements;
    replacements = now;
    return made;
  };
  h.run({kKeyF9});
  EXPECT_EQ(compiles(), 1);  // no KX file yet
  EXPECT_EQ(compiling.back(), "COMPILING...");
  EXPECT_TRUE(h.dos.exists("GOOD.KX"));
  h.run({kKeyF9});
  EXPECT_EQ(compiles(), 0);  // nothing newer than it
  ASSERT_TRUE(h.dos.setTimestamp("GOOD.KXS", dos::FakeDos::kDefaultTime + 1, dos::FakeDos::kDefaultDate));
  h.run({kKeyF9});
  EXPECT_EQ(compiles(), 1);  // the script saved since
  const ToolRun play{false, ExternalTool::Editor, "GOOD.KX", true};
  EXPECT_EQ(h.programs.runs, (std::vector<ToolRun>{play, play, play}));
  EXPECT_TRUE(h.tones().empty());
  EXPECT_TRUE(h.mainScreenWhole(h.console.screen(), Language::English));
  EXPECT_TRUE(h.highlighted(h.console.screen(), 1));
}

TEST(PlayRoad, AFailedCompileIsReportedWithTheToneAndNothingPlays) {
  MainLoopHarness h;
  h.dos.addFile("BAD.KXS", kBadScript);
  h.app->session.language = Language::English;
  h.run({kKeyF9});
  EXPECT_TRUE(h.programs.runs.empty());
  const auto tones = h.tones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(h.statusBox(tones[0].screen), "INVALID FORMAT");
  EXPECT_TRUE(h.highlighted(tones[0].screen, 1));
}

struct DispatchCase {
  const char* title;
  std::vector<KeyCode> keys;
  std::vector<ToolRun> runs;
  bool redrawn;
  int selected;  // when the browser is back
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.title; }

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, CarriesOutTheCommand) {
  const DispatchCase& c = GetParam();
  MainLoopHarness h;
  h.dos.addFile("INTRO.KXS", kGoodScript);
  h.dos.addFile("ZOOM.KXS", kGoodScript);
  h.dos.addDirectory("SUB");
  h.dos.addFile("SUB\\INNER.KXS", kGoodScript);
  bool marked = false;
  h.dos.onSearch = [&] {
    // A mark outside the grid after start-up, gone only if the main screen
    // is drawn anew.
    if (!marked) h.console.putText(1, 1, "@");
    marked = true;
  };
  h.run(c.keys);
  EXPECT_EQ(h.programs.runs, c.runs);
  EXPECT_EQ(h.app->browser.selected, c.selected);
  EXPECT_EQ(h.app->selectedName.view(), "");
  EXPECT_EQ(h.console.cursorShape(), CursorShape::Hidden);
  const TextScreen& screen = h.backend.lastScreen();
  EXPECT_EQ(screen.character(1, 1), c.redrawn ? ' ' : '@');
  if (c.redrawn) {
    EXPECT_TRUE(h.mainScreenWhole(screen, Language::Italian));
  }
  EXPECT_TRUE(h.highlighted(screen, c.selected));
}

// Records: 1 INTRO, 2 ZOOM, 3 \SUB (the backslash sorts after the letters).
INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTest,
    ::testing::Values(
        DispatchCase{"List", {kKeyF5}, {{false, ExternalTool::Lister, "INTRO.KXS"}}, true, 1},
        DispatchCase{"Edit", {kKeyDown, kKeyF6}, {{false, ExternalTool::Editor, "ZOOM.KXS"}}, true, 2},
        DispatchCase{"NewScriptOnADirectory", {kKeyDown, kKeyDown, kKeyF7}, {{false, ExternalTool::Editor, ""}},
                     true, 3},
        DispatchCase{"ListOnADirectoryDoesNothing", {kKeyDown, kKeyDown, kKeyF5, kKeyF6}, {}, false, 3},
        DispatchCase{"Shell", {kKeyDown, kKeyF10}, {{true, ExternalTool::Editor, ""}}, true, 1},
        DispatchCase{"EnterDirectory", {kKeyDown, kKeyDown, kKeyEnter}, {}, false, 1},
        DispatchCase{"Play", {kKeyDown, kKeyF9}, {{false, ExternalTool::Editor, "ZOOM.KX", true}}, true, 2},
        DispatchCase{"PlayOnADirectoryDoesNothing", {kKeyDown, kKeyDown, kKeyF9}, {}, false, 3}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(Dispatch, EnteringADirectoryListsItAndTheParentLeadsBack) {
  MainLoopHarness h;
  h.dos.addFile("INTRO.KXS", kGoodScript);
  h.dos.addDirectory("SUB");
  h.dos.addFile("SUB\\INNER.KXS", kGoodScript);
  std::vector<std::string> listed;
  h.dos.onSearch = [&] { listed.push_back(h.dos.getCurrentDirectory().value_or("?")); };
  h.run({kKeyDown, kKeyEnter, kKeyDown, kKeyEnter});
  EXPECT_EQ(listed, (std::vector<std::string>{"C:\\", "C:\\SUB", "C:\\"}));
  const auto reads = h.backend.eventsOf(HeadlessBackend::EventKind::ReadKey);
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(h.gridText(reads[2].screen, 1), "INNER    ");
  EXPECT_EQ(h.gridText(reads[2].screen, 2).substr(0, 3), "\\..");
  EXPECT_TRUE(h.highlighted(reads[2].screen, 1));
  EXPECT_EQ(h.row(reads[2].screen, 23, 27, 33), "C:\\SUB ");
  // Back in the root, from its first record.
  EXPECT_EQ(h.gridText(h.console.screen(), 1), "INTRO    ");
  EXPECT_EQ(h.app->browser.selected, 1);
}

TEST(Dispatch, ShellRefusedRedrawsAndReportsAtOnce) {
  MainLoopHarness h;
  h.dos.addFile("INTRO.KXS", kGoodScript);
  h.app->session.language = Language::English;
  h.programs.shellRefusal = NotEnoughMemory;
  h.run({kKeyF10, 'q'});
  const auto tones = h.tones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(h.statusBox(tones[0].screen), "NOT ENOUGH MEMORY");
  EXPECT_TRUE(h.mainScreenWhole(tones[0].screen, Language::English));
}

// After a drive change the new drive's current directory is listed, and no
// record of the old listing is tried as a directory there.
TEST(Dispatch, DriveChangeListsTheNewDrive) {
  MainLoopHarness h;
  h.dos.addDirectory("C:\\SUB");
  h.dos.addDirectory("A:\\SUB");
  h.dos.addFile("A:\\SUB\\DEEP.KXS", kGoodScript);
  h.dos.addFile("A:\\TOP.KXS", kGoodScript);
  h.run({kKeyF3, 'a'});  // \SUB selected on C
  EXPECT_EQ(h.dos.getCurrentDrive(), 0);
  EXPECT_EQ(h.dos.getCurrentDirectory(), "A:\\");
  EXPECT_EQ(h.gridText(h.console.screen(), 1), "TOP      ");
  EXPECT_EQ(h.dos.callCount(dos::FakeDos::Operation::ChangeDirectory), 0);
}

}  // namespace
}  // namespace kinetor::app
