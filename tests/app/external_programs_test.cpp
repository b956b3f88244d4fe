/*
 * Runs editor, lister and DOS shell requests against a fake DOS and a headless terminal, and
 * checks both what is handed over and what is left behind. Harness dirties the screen, then a
 * command hook copies the console state at the moment a child would run. Each test reads up to
 * three records afterwards: the fake's command runs, the copied child views and the session's
 * pending message. A refused command may still be recorded as a run, but it leaves no child view.
 * The last test builds its own objects and drives the same code through the main loop.
 */
#include "app/external_programs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "support/headless_backend.h"
#include "support/fake_dos.h"

namespace kinetor::app {
namespace {

using namespace terminal;
using dos::FakeDos;

// What the child would have found: the screen, the cursor and whether the
// terminal was handed over.
struct ChildView {
  // The command hook in Harness fills these fields by position, so a change of order here must be
  // made there too.
  TextScreen screen{};
  CursorShape cursorShape = CursorShape::Hidden;
  int cursorColumn = 0;
  int cursorRow = 0;
  std::uint8_t border = 0xFF;
  bool suspended = false;
};

// The console is built on the backend, so the backend has to be declared first. The command hook
// keeps a pointer to this object, so a Harness must stay where it was built.
struct Harness {
  FakeDos dos;
  HeadlessBackend backend;
  Console console{backend};
  ExternalPrograms programs;
  Session session;
  std::vector<ChildView> children;

  Harness() {
    dos.setProgramPath("C:\\KINETOR\\KINETOR.EXE");
    console.setTextMode();
    // Start from a state no child should see: '#' in every cell, border 1, cursor hidden. A test
    // that finds blanks, border 0 and a normal cursor then knows they were set for the child.
    console.fillCells(1, 1, kColumns, kRows, kAttrBackground, CellPlane::Attribute);
    console.fillCells(1, 1, kColumns, kRows, '#', CellPlane::Character);
    console.setBorderColour(1);
    console.setCursorShape(CursorShape::Hidden);
    // The copy has to be taken while the command runs, because the terminal is taken back before
    // the call under test returns.
    dos.setCommandHook([this](FakeDos&, std::string_view, std::string_view) {
      children.push_back({console.screen(), console.cursorShape(), console.cursorColumn(),
                          console.cursorRow(), console.borderColour(), backend.suspended()});
      return 0;
    });
  }
  // The file must exist before it is read. Its first line is the editor and its second the lister:
  // "EDIT\nTYPE\n" gives EDIT for F6 and TYPE for F5. A test that skips this call gets the
  // built-in TED and LIST.
  void configure(const std::string& content) {
    dos.addFile("C:\\KINETOR\\KINETOR.CFG", content);
    programs.readConfiguration(dos, dos.programPath());
  }
  // Rows and columns count from 1. Trailing blanks are kept, so the result is always kColumns
  // long.
  std::string row(const TextScreen& screen, int row) const {
    std::string text;
    for (int col = 1; col <= kColumns; ++col) text += static_cast<char>(screen.character(col, row));
    return text;
  }
};

struct LineCase {
  const char* label;
  const char* configuration;  // nullptr: no file
  ExternalTool tool;
  // Empty means a new script, with no file to name.
  const char* selectedName;
  // The expected command without the name. It ends in a blank only when there is no name: "TED"
  // with INTRO.KXS, but "TED " with an empty argument.
  const char* line;
  const char* fileArgument;
};

// GoogleTest finds this by argument-dependent lookup and shows the label in failures instead of
// the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class ToolLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ToolLineTest, HandsTheCommandAndTheNameOver) {
  const LineCase& c = GetParam();
  Harness h;
  if (c.configuration) h.configure(c.configuration);
  h.programs.runExternalTool(c.tool, c.selectedName, h.console, h.dos);
  // Must be an ASSERT: the lines below index the first run, which does not exist if nothing was
  // started.
  ASSERT_EQ(h.dos.commandRuns().size(), 1u);
  EXPECT_EQ(h.dos.commandRuns()[0].line, c.line);
  EXPECT_EQ(h.dos.commandRuns()[0].fileArgument, c.fileArgument);
  EXPECT_EQ(h.session.pendingMessage, NoMessage);
}

// The labels also become the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolLineTest,
    testing::Values(
        // F5, F6, F7 with the built-in commands...
        LineCase{"DefaultLister", nullptr, ExternalTool::Lister, "INTRO.KXS", "LIST", "INTRO.KXS"},
        LineCase{"DefaultEditor", nullptr, ExternalTool::Editor, "INTRO.KXS", "TED", "INTRO.KXS"},
        LineCase{"DefaultNewScript", nullptr, ExternalTool::Editor, "", "TED ", ""},
        // ...and with the configured ones.
        LineCase{"ConfiguredLister", "EDIT\nTYPE\n", ExternalTool::Lister, "WALK.KXS", "TYPE", "WALK.KXS"},
        LineCase{"ConfiguredEditor", "EDIT\nTYPE\n", ExternalTool::Editor, "WALK.KXS", "EDIT", "WALK.KXS"},
        LineCase{"ConfiguredNewScript", "vi -n\nless\n", ExternalTool::Editor, "", "vi -n ", ""},
        // The name alone is left for the command processor to run.
        LineCase{"EmptyEditorCommand", "\nTYPE\n", ExternalTool::Editor, "WALK.KXS", "", "WALK.KXS"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

TEST(ExternalTool, ScreenIsBlankedInTheCurrentColoursForTheChild) {
  Harness h;
  h.console.setTextColours(14, 1);
  h.programs.runExternalTool(ExternalTool::Editor, "WALK.KXS", h.console, h.dos);
  ASSERT_EQ(h.children.size(), 1u);
  const ChildView& child = h.children[0];
  EXPECT_TRUE(child.suspended);
  EXPECT_EQ(child.cursorShape, CursorShape::Normal);
  EXPECT_EQ(child.border, 0);
  EXPECT_EQ(child.cursorColumn, 1);
  EXPECT_EQ(child.cursorRow, 1);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(child.screen.character(col, row), ' ') << col << "," << row;
      // Background 1 in the high four bits and foreground 14 in the low four: 1 * 16 + 14 = 0x1E.
      ASSERT_EQ(child.screen.attribute(col, row), 0x1E) << col << "," << row;
    }
  }
  EXPECT_FALSE(h.backend.suspended());  // taken back
}

// The line buffer holds 255 characters: a command of 242 with the blank and
// a 12-character name fits (and the command processor then refuses it as
// over 123); one of 243 is refused before anything is touched.
TEST(ExternalTool, LineThatDoesNotFitTheBufferIsRefused) {
  // A fresh harness for each length, since recorded runs and child views pile up.
  for (const std::size_t length : {242u, 243u}) {
    Harness h;
    h.configure(std::string(length, 'e') + "\n");
    const TextScreen before = h.console.screen();
    h.programs.runExternalTool(ExternalTool::Editor, "ABCDEFGH.KXS", h.console, h.dos);
    if (length == 242) {
      ASSERT_EQ(h.dos.commandRuns().size(), 1u);
      // The attempt is recorded with its failure, but the hook is not reached, so both lengths end
      // without a child view.
      EXPECT_EQ(h.dos.commandRuns()[0].result, -1);
    } else {
      EXPECT_TRUE(h.dos.commandRuns().empty());
      EXPECT_TRUE(h.console.screen() == before);
    }
    EXPECT_TRUE(h.children.empty());
  }
}

TEST(DosShell, MemoryThreshold) {
  const struct {
    std::uint32_t freeBytes;
    // The limit is inclusive: 9999 bytes are refused and 10000 are enough.
    bool runs;
  } rows[] = {{0, false}, {9999, false}, {10000, true}, {400000, true}};
  for (const auto& row : rows) {
    Harness h;
    h.dos.setFreeMemory(row.freeBytes);
    const TextScreen before = h.console.screen();
    h.programs.runDosShell(h.console, h.dos, h.session);
    SCOPED_TRACE(row.freeBytes);
    if (row.runs) {
      ASSERT_EQ(h.dos.commandRuns().size(), 1u);
      EXPECT_EQ(h.dos.commandRuns()[0].line, "command.com");
      EXPECT_EQ(h.dos.commandRuns()[0].fileArgument, "");
      EXPECT_EQ(h.session.pendingMessage, NoMessage);
    } else {
      EXPECT_TRUE(h.dos.commandRuns().empty());
      EXPECT_EQ(h.session.pendingMessage, NotEnoughMemory);
      EXPECT_TRUE(h.console.screen() == before);
      EXPECT_EQ(h.console.borderColour(), 1);
      EXPECT_EQ(h.console.cursorShape(), CursorShape::Hidden);
      // The list also covers the harness constructor, so this relies on its console calls sending
      // nothing to the backend.
      EXPECT_TRUE(h.backend.events().empty());
    }
  }
}

// The text ends with a line feed, so the shell's prompt starts below it.
TEST(DosShell, ScreenShowsTheExitTextInGreyOnBlackWithTheCursorBelowIt) {
  for (const Language language : {Language::Italian, Language::English}) {
    Harness h;
    h.session.language = language;
    // Colours unlike the exit screen's, to show that the shell does not take over the current ones
    // as an external tool does.
    h.console.setTextColours(14, 1);
    h.programs.runDosShell(h.console, h.dos, h.session);
    ASSERT_EQ(h.children.size(), 1u);
    const ChildView& child = h.children[0];
    const std::string text(promptText(language, Prompt::ShellExit));
    SCOPED_TRACE(text);
    // The text must not be longer than a row, or the unsigned subtraction wraps round.
    EXPECT_EQ(h.row(child.screen, 1), text + std::string(kColumns - text.size(), ' '));
    for (int row = 2; row <= kRows; ++row) EXPECT_EQ(h.row(child.screen, row), std::string(kColumns, ' '));
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) ASSERT_EQ(child.screen.attribute(col, row), kAttrExit);
    }
    EXPECT_EQ(child.cursorColumn, 1);
    EXPECT_EQ(child.cursorRow, 2);
    EXPECT_EQ(child.cursorShape, CursorShape::Normal);
    EXPECT_EQ(child.border, 0);
    EXPECT_TRUE(child.suspended);
    EXPECT_FALSE(h.backend.suspended());
  }
}

// Without a command processor nothing runs and nothing is reported; the
// memory test still comes first.
TEST(DosShell, NoCommandProcessor) {
  Harness h;
  h.dos.setCommandProcessor(false);
  h.programs.runDosShell(h.console, h.dos, h.session);
  ASSERT_EQ(h.dos.commandRuns().size(), 1u);
  EXPECT_EQ(h.dos.commandRuns()[0].result, -1);
  EXPECT_TRUE(h.children.empty());
  EXPECT_EQ(h.session.pendingMessage, NoMessage);
  EXPECT_FALSE(h.backend.suspended());

  // Same harness, still without a command processor: the count staying at 1 shows that the memory
  // test stopped the second call before another attempt.
  h.dos.setFreeMemory(9999);
  h.programs.runDosShell(h.console, h.dos, h.session);
  EXPECT_EQ(h.dos.commandRuns().size(), 1u);
  EXPECT_EQ(h.session.pendingMessage, NotEnoughMemory);
}

// The whole road through the main loop: the configuration read at start-up,
// F6 on the selected script with PROMPT in the child's environment, and the
// main screen back with the cursor hidden.
TEST(ExternalProgramsInTheLoop, EditorRunsOnTheSelectedScriptAndTheScreenComesBack) {
  FakeDos dos;
  dos.setProgramPath("C:\\KINETOR\\KINETOR.EXE");
  // Carriage returns here, unlike the other configurations: the expected "EDIT" shows that they do
  // not end up in the command.
  dos.addFile("C:\\KINETOR\\KINETOR.CFG", "EDIT\r\nTYPE\r\n");
  // ALPHA is listed first, so a single Down selects WALK.
  dos.addFile("C:\\ALPHA.KXS", "A\r\n");
  dos.addFile("C:\\WALK.KXS", "W\r\n");
  HeadlessBackend backend;
  Console console{backend};
  ExternalPrograms programs;
  auto app = makeAppState();
  app->session.language = Language::English;
  MainLoop loop{console, dos, programs, *app};
  for (const KeyCode key : {kKeyDown, kKeyF6, kKeyF7}) backend.pushKey(key);
  // No key quits the program, so it ends by asking for a fourth one. The screen checked below is
  // the one left at that wait.
  try {
    runProgram(loop, "A. Author");
  } catch (const OutOfKeys&) {
  }
  const auto& runs = dos.commandRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].line, "EDIT");
  EXPECT_EQ(runs[0].fileArgument, "WALK.KXS");
  EXPECT_EQ(runs[0].environment.at("PROMPT"), "[KINETOR] $p$g");
  EXPECT_EQ(runs[1].line, "EDIT ");
  EXPECT_EQ(runs[1].fileArgument, "");
  const TextScreen& screen = console.screen();
  std::string banner;
  for (int col = 10; col <= 16; ++col) banner += static_cast<char>(screen.character(col, 3));
  EXPECT_EQ(banner, "KINETOR");
  // The child was given a normal cursor and border 0, so these two values show that the main
  // screen's own were restored.
  EXPECT_EQ(console.cursorShape(), CursorShape::Hidden);
  EXPECT_EQ(console.borderColour(), 1);
}

}  // namespace
}  // namespace kinetor::app
