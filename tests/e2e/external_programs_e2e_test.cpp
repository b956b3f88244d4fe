// The editor, the lister and the shell as a user meets them: a copy of the
// real binary with its own kinetor.cfg naming small recording scripts, run on
// a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/cp437.h"
#include "terminal/text_screen.h"
#include "support/pty_terminal.h"
#include "support/screen_dump.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

constexpr char kScript[] = "Walk\r\nLARGE\r\n.\r\nE\r\n.\r\n";

// Every cell of the main screen but the grid entries and the path shows the
// glyph and background of the golden dump.
::testing::AssertionResult showsMainScreen(PtyTerminal& term) {
  std::ifstream file(std::string(KINETOR_SOURCE_DIR) + "/tests/screens/golden/main_screen_italian.txt");
  std::stringstream content;
  content << file.rdbuf();
  const terminal::TextScreen expected = parseScreenDump(content.str());
  for (int row = 1; row <= terminal::kRows; ++row) {
    for (int col = 1; col <= terminal::kColumns; ++col) {
      const bool live = (row >= 8 && row <= 16 && col >= 7 && col <= 73) || (row == 23 && col >= 27 && col <= 76);
      if (live) continue;
      const std::string glyph(cp437ToUtf8(expected.character(col, row)));
      const int background = (expected.attribute(col, row) >> 4) & 0x07;
      if (term.cellText(col, row) != glyph || term.background(col, row) != background) {
        return ::testing::AssertionFailure() << "(" << col << ", " << row << ") shows '" << term.cellText(col, row)
                                             << "' on " << term.background(col, row) << ", expected '" << glyph
                                             << "' on " << background << "\n"
                                             << term.screenText();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Each recording script writes its arguments and the PROMPT it got to
// <name>.out beside itself, as "count:first|PROMPT".
constexpr char kRecorder[] =
    "#!/bin/sh\nprintf '%s:%s|%s' \"$#\" \"$1\" \"$PROMPT\" >\"$0.out\"\n"
    // What a child leaves on the screen is replaced by the main screen.
    "i=0; while [ $i -lt 30 ]; do echo 'child output child output child output'; i=$((i+1)); done\n";

// The configuration is found beside the program's real file, so the binary
// is copied rather than linked. Not below /tmp: the program finds its file
// again by its DOS path, and the alias of a long name there changes while
// other tests come and go; an 8.3 name of our own in the build tree does not.
class ProgramCopy {
 public:
  ProgramCopy() : dir_(fs::path(KINETOR_BUILD_DIR) / ("p" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(KINETOR_BINARY, dir_ / "kinetor");
  }
  ~ProgramCopy() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  fs::path binary() const { return dir_ / "kinetor"; }
  void configure(std::string_view content) const { std::ofstream(dir_ / "kinetor.cfg") << content; }

 private:
  fs::path dir_;
};

class ExternalProgramsEndToEnd : public ::testing::Test {
 protected:
  ExternalProgramsEndToEnd() {
    editor = script("bin/editor", kRecorder);
    lister = script("bin/lister", kRecorder);
    program.configure(editor.string() + "\n" + lister.string() + "\n");
    work = dir.makeDirectory("work");
  }

  fs::path script(std::string_view name, std::string_view body) {
    const fs::path path = dir.write(name, body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  PtyTerminal start(std::map<std::string, std::string> env = {}) {
    PtyOptions options;
    options.cwd = work.string();
    env.emplace("HOME", dir.path().string());
    options.env = env;
    options.unset = {"KINETOR_AUTHOR", "ENV", "PROMPT_COMMAND", "PROMPT"};
    return PtyTerminal({program.binary().string()}, options);
  }

  static std::string recorded(const fs::path& program) { return TempDir::read(program.string() + ".out"); }

  // Waits until the program is back on its main screen after a child.
  static bool backOnMainScreen(PtyTerminal& term) {
    return term.waitUntil([&] { return term.text(10, 3, 7) == "KINETOR" && !term.contains("child output"); }) &&
           term.waitForStable();
  }

  ProgramCopy program;
  TempDir dir;
  fs::path editor;
  fs::path lister;
  fs::path work;
};

TEST_F(ExternalProgramsEndToEnd, EditorGetsTheHostNameAndTheScreenComesBackWhole) {
  dir.write("work/walk.kxs", kScript);
  auto term = start();
  ASSERT_TRUE(term.waitForText("WALK"));
  term.sendKey(Key::F6);
  ASSERT_TRUE(term.waitUntil([&] { return !recorded(editor).empty(); })) << term.screenText();
  EXPECT_EQ(recorded(editor), "1:walk.kxs|[KINETOR] $p$g");
  EXPECT_FALSE(fs::exists(work / "WALK.KXS"));
  ASSERT_TRUE(backOnMainScreen(term));
  EXPECT_TRUE(showsMainScreen(term));
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_EQ(term.text(8, 8, 4), "WALK");
}

TEST_F(ExternalProgramsEndToEnd, NewScriptGivesTheEditorNoName) {
  dir.write("work/walk.kxs", kScript);
  auto term = start();
  ASSERT_TRUE(term.waitForText("WALK"));
  term.sendKey(Key::F7);
  ASSERT_TRUE(term.waitUntil([&] { return !recorded(editor).empty(); })) << term.screenText();
  EXPECT_EQ(recorded(editor), "0:|[KINETOR] $p$g");
  ASSERT_TRUE(backOnMainScreen(term));
  EXPECT_FALSE(term.cursorVisible());
}

// An installed program has no file beside it: the user's own is read.
TEST_F(ExternalProgramsEndToEnd, WithNoFileBesideTheProgramTheUsersOwnNamesTheEditor) {
  fs::remove(program.binary().parent_path() / "kinetor.cfg");
  const fs::path other = script("bin/other", kRecorder);
  dir.write("xdg/kinetor/kinetor.cfg", other.string() + "\n" + lister.string() + "\n");
  dir.write("work/walk.kxs", kScript);
  auto term = start({{"XDG_CONFIG_HOME", (dir.path() / "xdg").string()}});
  ASSERT_TRUE(term.waitForText("WALK"));
  term.sendKey(Key::F7);
  ASSERT_TRUE(term.waitUntil([&] { return !recorded(other).empty(); })) << term.screenText();
  EXPECT_EQ(recorded(editor), "");
  ASSERT_TRUE(backOnMainScreen(term));
}

TEST_F(ExternalProgramsEndToEnd, ScriptNamedWithShellSyntaxRunsNothing) {
  const std::string name = "$(touch pwned);`touch x`'.kxs";
  dir.write("work/" + name, kScript);
  auto term = start();
  ASSERT_TRUE(term.waitUntil([&] { return term.text(8, 8, 1) != " "; }));
  term.sendKey(Key::F5);
  ASSERT_TRUE(term.waitUntil([&] { return !recorded(lister).empty(); })) << term.screenText();
  EXPECT_EQ(recorded(lister), "1:" + name + "|[KINETOR] $p$g");
  EXPECT_FALSE(fs::exists(work / "pwned"));
  EXPECT_FALSE(fs::exists(work / "x"));
  EXPECT_TRUE(backOnMainScreen(term));
}

// Ctrl-C at the terminal ends the child, not KINETOR. (The child sleeps in
// short steps: a Ctrl-C that comes while sh starts a sleep ends sh only
// after that sleep.)
TEST_F(ExternalProgramsEndToEnd, InterruptEndsTheChildOnly) {
  const fs::path slow = script("bin/slow", "#!/bin/sh\necho child output waiting\nwhile :; do sleep 1; done\n");
  program.configure(slow.string() + "\n");
  auto term = start();
  ASSERT_TRUE(term.waitForText("KINETOR"));
  term.sendKey(Key::F7);
  ASSERT_TRUE(term.waitForText("child output waiting"));
  term.sendCtrl('c');
  ASSERT_TRUE(backOnMainScreen(term)) << term.screenText();
  EXPECT_TRUE(term.running());
  EXPECT_FALSE(term.cursorVisible());
}

// The child has a process group of its own, in the terminal's foreground:
// the Ctrl-C typed for it does not reach the program that started KINETOR
// (here a shell that goes on after it).
TEST_F(ExternalProgramsEndToEnd, InterruptInTheChildLeavesKinetorsParentRunning) {
  const fs::path slow = script("bin/slow", "#!/bin/sh\necho child output waiting\nwhile :; do sleep 1; done\n");
  program.configure(slow.string() + "\n");
  PtyOptions options;
  options.cwd = work.string();
  options.env = {{"HOME", dir.path().string()}};
  PtyTerminal term({"/bin/sh", "-c", "\"$0\"; echo parent still running", program.binary().string()}, options);
  ASSERT_TRUE(term.waitForText("KINETOR"));
  term.sendKey(Key::F7);
  ASSERT_TRUE(term.waitForText("child output waiting"));
  term.sendCtrl('c');
  ASSERT_TRUE(backOnMainScreen(term)) << term.screenText();
  term.sendKey(Key::Esc);
  ASSERT_TRUE(term.waitForText("USCIRE ? (S/N)"));
  term.send("s");
  EXPECT_TRUE(term.waitForText("parent still running")) << term.screenText();
}

// A child stopped (Ctrl-Z in it: SIGTSTP to its process group) stops KINETOR
// with it, where a shell above can take the terminal, and goes on with it;
// with no job control above, as here, at once. Neither is left waiting for
// the other.
TEST_F(ExternalProgramsEndToEnd, ChildStoppedGoesOnWithKinetor) {
  const fs::path stopping = script("bin/stopping", "#!/bin/sh\nkill -TSTP 0\necho child output resumed\nread line\n");
  program.configure(stopping.string() + "\n");
  auto term = start();
  ASSERT_TRUE(term.waitForText("KINETOR"));
  term.sendKey(Key::F7);
  ASSERT_TRUE(term.waitForText("child output resumed")) << term.screenText();
  term.send("\r");
  ASSERT_TRUE(backOnMainScreen(term)) << term.screenText();
}

// Modes a child left on are off again when KINETOR takes the terminal back;
// a command the shell cannot run leaves its message up until a key, which
// does nothing else.
TEST_F(ExternalProgramsEndToEnd, ChildLeftoversAreClearedAndAFailedCommandWaitsForAKey) {
  const fs::path untidy = script("bin/untidy", "#!/bin/sh\nprintf '\\033[?1049h\\033[?1000h\\033[?2004h\\033='\necho child output\n");
  program.configure(untidy.string() + "\nno-such-lister-here\n");
  dir.write("work/walk.kxs", kScript);
  auto term = start();
  ASSERT_TRUE(term.waitForText("WALK"));
  const auto mark = term.mark();
  term.sendKey(Key::F7);
  ASSERT_TRUE(backOnMainScreen(term)) << term.screenText();
  EXPECT_FALSE(term.altScreen());
  // Sent after the child's last output: the program's own leaving for the
  // child sends some of them too.
  const std::string sent = term.outputSince(mark);
  const std::size_t childDone = sent.find("child output");
  ASSERT_NE(childDone, std::string::npos);
  for (const char* off : {"\x1b[?1000l", "\x1b[?2004l", "\x1b>"}) {
    EXPECT_NE(sent.find(off, childDone), std::string::npos) << off;
  }

  term.sendKey(Key::F5);
  ASSERT_TRUE(term.waitForText("not found"));
  ASSERT_TRUE(term.waitForStable(500ms));
  EXPECT_TRUE(term.contains("no-such-lister-here")) << term.screenText();
  term.sendKey(Key::Esc);
  ASSERT_TRUE(term.waitUntil([&] { return term.text(10, 3, 7) == "KINETOR"; })) << term.screenText();
  ASSERT_TRUE(term.waitForStable());
  EXPECT_FALSE(term.contains("USCIRE")) << "the key was taken as a quit";
}

// A shell that waits for one line: the screen it was given stays as it is.
TEST_F(ExternalProgramsEndToEnd, ShellScreenShowsTheExitTextWithThePromptBelowIt) {
  const fs::path shell = script("bin/sh", "#!/bin/sh\nread line\necho child output\n");
  auto term = start({{"SHELL", shell.string()}});
  ASSERT_TRUE(term.waitForText("KINETOR"));
  term.sendKey(Key::F10);
  ASSERT_TRUE(term.waitForText("EXIT per tornare in KINETOR"));
  ASSERT_TRUE(term.waitForStable());
  EXPECT_EQ(term.text(1, 1, 27), "EXIT per tornare in KINETOR");
  for (const int col : {1, 10, 27}) {
    EXPECT_EQ(term.foreground(col, 1), PcColour::LightGrey) << col;
    EXPECT_EQ(term.background(col, 1), PcColour::Black) << col;
  }
  EXPECT_EQ(term.background(40, 12), PcColour::Black);
  EXPECT_EQ(term.row(2), std::string(80, ' '));
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.cursorColumn(), 1) << "the shell's prompt would run into the text";
  EXPECT_EQ(term.cursorRow(), 2);
  term.send("exit\r");
  ASSERT_TRUE(backOnMainScreen(term));
  EXPECT_TRUE(showsMainScreen(term));
  EXPECT_FALSE(term.cursorVisible());
}

// bash reports where it was left through its prompt hook, dash through the
// EXIT trap of its ENV file: the directory changed in the shell is listed
// afterwards, as under DOS.
TEST_F(ExternalProgramsEndToEnd, DirectoryChangedInTheShellIsListedAfterwards) {
  dir.write("work/walk.kxs", kScript);
  dir.write("work/inner dir/inner.kxs", kScript);
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    SCOPED_TRACE(shell);
    if (!fs::exists(shell)) continue;
    auto term = start({{"SHELL", shell}});
    ASSERT_TRUE(term.waitForText("WALK"));
    term.sendKey(Key::F10);
    ASSERT_TRUE(term.waitForText("[KINETOR] "));
    term.send("cd 'inner dir'\r");
    // The next prompt, after the cd.
    ASSERT_TRUE(term.waitUntil([&] {
      const std::string text = term.screenText();
      const auto first = text.find("[KINETOR] ");
      return first != std::string::npos && text.find("[KINETOR] ", first + 1) != std::string::npos;
    })) << term.screenText();
    term.send("exit\r");
    ASSERT_TRUE(term.waitUntil([&] { return term.text(8, 8, 5) == "INNER"; })) << term.screenText();
    ASSERT_TRUE(term.waitForStable());
    EXPECT_TRUE(showsMainScreen(term));
    EXPECT_FALSE(term.cursorVisible());
  }
}

}  // namespace
}  // namespace kinetor::test
