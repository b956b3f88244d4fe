// The pseudo-terminal harness itself, on small shell programs: what it reads
// off the screen, the keys it sends, the process it runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

// Runs small shell scripts, and a few programs directly, on an 80 by 25 pseudo-terminal and checks
// what the harness reports about them. Output checks follow one path: start the program, wait for
// a marker it prints last, then read cells, colours, the cursor or raw output. Input checks take a
// mark in the output, send bytes or a key, and compare what arrives after the mark with the
// expected hex. Scripts read while still running end in a sleep or a loop, so that the program
// does not end under the checks.
PtyTerminal shell(const std::string& script, PtyOptions options = {}) {
  return PtyTerminal({"/bin/sh", "-c", script}, std::move(options));
}

// Prints every byte it receives as two hex digits and a blank, in raw mode
// without echo: what a key sends, as the program gets it. One dd per byte,
// since a shell's own read changes the terminal modes.
constexpr const char* kKeyEcho =
    R"sh(stty raw -echo; printf '%s' "$SETUP"; echo READY;)sh"
    R"sh( while :; do printf '%s ' $(dd bs=1 count=1 2>/dev/null | od -An -tx1); done)sh";

// The setup text travels in an environment variable and is printed with '%s', so the shell never
// interprets it. It goes out before READY: once READY is on the screen, any mode it sets is in
// force.
PtyTerminal keyEcho(const std::string& setup = {}) {
  PtyOptions options;
  options.env = {{"SETUP", setup}};
  return PtyTerminal({"/bin/sh", "-c", kKeyEcho}, std::move(options));
}

// The hex the key echo prints after `mark` once `expectedLength` characters arrived.
std::string echoed(PtyTerminal& term, std::size_t mark, std::size_t expectedLength) {
  // The result is ignored: after a timeout the caller's comparison fails and shows what did
  // arrive. The quiet wait that follows lets surplus bytes come in, so a key that sends too much
  // fails as well.
  term.waitUntil([&] { return term.outputSince(mark).size() >= expectedLength; }, 3s);
  term.waitForStable(50ms, 1s);
  return term.outputSince(mark);
}

// Running, and not a zombie waiting to be reaped.
bool alive(pid_t pid) {
  // Once a process has been reaped its /proc entry is gone, the read fails, and it counts as dead.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name stands in parentheses and may itself hold blanks or parentheses, so the last
  // ')' is the one to find. In "42 (sh) S 1" it is at index 5 and the state letter at 7.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(PtyTerminalScreen, ReadsGlyphsPositionsAndCursor) {
  // The octal triples are the UTF-8 bytes of ┌, ─ and ▄. Escape sequences give the row first, so
  // 3;5H is column 5 of row 3, which the calls below write as (5, 3). END! fills columns 76 to 79
  // and leaves 80 blank.
  auto term = shell(R"sh(printf 'plain\033[3;5H\342\224\214\342\224\200\342\226\204\033[25;76HEND!\033[10;20H\033[?25l'; sleep 5)sh");
  ASSERT_TRUE(term.waitForText("END!"));
  // The cursor is moved and hidden after END! is printed, so END! alone does not show that these
  // sequences have been read.
  ASSERT_TRUE(term.waitUntil([&] { return !term.cursorVisible(); }));

  EXPECT_EQ(term.text(1, 1, 5), "plain");
  EXPECT_EQ(term.cellText(6, 1), " ");
  EXPECT_EQ(term.text(5, 3, 3), "┌─▄");
  EXPECT_EQ(term.cellChars(5, 3), U"┌");
  // The bottom-right corner is a cell like any other.
  EXPECT_EQ(term.text(76, 25, 5), "END! ");
  // The offset counts from 0, so 75 is column 76; the blanks before it take one byte each.
  EXPECT_EQ(term.row(25).substr(75), "END! ");
  EXPECT_EQ(term.cursorColumn(), 20);
  EXPECT_EQ(term.cursorRow(), 10);
  EXPECT_TRUE(term.contains("┌─▄"));
  EXPECT_FALSE(term.contains("absent"));

  const std::string screen = term.screenText();
  // Every one of the 25 rows ends in a newline, the last included.
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  // Coordinates run from 1: column 81 is one past the right edge, and row 0 is above the top.
  EXPECT_THROW(term.cellText(81, 1), std::out_of_range);
  EXPECT_THROW(term.cellText(1, 0), std::out_of_range);
}

struct ColourCase {
  const char* sgr;  // the parameters of ESC [ ... m
  int foreground;
  int background;
};

TEST(PtyTerminalScreen, ReportsColoursAsPcColours) {
  // Each case paints cell (2 * i + 1, 1).
  const std::vector<ColourCase> cases = {
      {"0", PcColour::Default, PcColour::Default},
      {"37;44", PcColour::LightGrey, PcColour::Blue},      // ANSI 4 is PC blue
      {"31;46", PcColour::Red, PcColour::Cyan},            // ANSI 1 red, ANSI 6 cyan
      {"33;40", PcColour::Brown, PcColour::Black},         // ANSI 3 is the PC's brown
      {"90;47", PcColour::DarkGrey, PcColour::LightGrey},  // bright foregrounds 90-97
      {"93;41", PcColour::Yellow, PcColour::Red},
      {"97;45", PcColour::White, PcColour::Magenta},
      {"38;5;9;48;5;2", PcColour::LightRed, PcColour::Green},  // 256-colour indices 0-15
      {"38;5;200", PcColour::Unmatched, PcColour::Default},
      {"38;2;170;85;0;48;2;0;0;170", PcColour::Brown, PcColour::Blue},  // the PC palette
      {"38;2;85;255;255", PcColour::LightCyan, PcColour::Default},
      {"38;2;1;2;3", PcColour::Unmatched, PcColour::Default},
  };
  std::string script = "printf '";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The doubled backslash leaves \033 for the shell's printf to turn into ESC. The leading 0
    // resets the previous case's colours, so a case that sets only a foreground is seen on the
    // default background. Case 8 becomes \033[1;17H\033[0;38;5;200mX.
    script += "\\033[1;" + std::to_string(2 * i + 1) + "H\\033[0;" + cases[i].sgr + "mX";
  }
  // DONE goes on row 2, after all the cells, so seeing it means that row 1 is fully painted.
  script += "\\033[0m\\033[2;1HDONE'; sleep 5";
  auto term = shell(script);
  ASSERT_TRUE(term.waitForText("DONE"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int col = static_cast<int>(2 * i + 1);
    SCOPED_TRACE(cases[i].sgr);
    EXPECT_EQ(term.cellText(col, 1), "X");
    EXPECT_EQ(term.foreground(col, 1), cases[i].foreground);
    EXPECT_EQ(term.background(col, 1), cases[i].background);
  }
}

TEST(PtyTerminalScreen, ReportsBoldReverseBellAndAlternateScreen) {
  // The 0 before the 7 drops bold, so R is reverse only. Both bells precede ALT in the output and
  // are counted by the time ALT shows.
  auto term = shell(R"sh(printf '\033[1mB\033[0;7mR\033[0m\a\a\033[?1049hALT'; sleep 5)sh");
  ASSERT_TRUE(term.waitForText("ALT"));
  EXPECT_TRUE(term.altScreen());
  EXPECT_EQ(term.bellCount(), 2);
  // The alternate screen hides what was drawn before it, so B and R are read from a second program
  // that never switches.
  auto primary = shell(R"sh(printf '\033[1mB\033[0;7mR\033[0mN'; sleep 5)sh");
  ASSERT_TRUE(primary.waitForText("BRN"));
  EXPECT_TRUE(primary.bold(1, 1));
  EXPECT_FALSE(primary.reverse(1, 1));
  EXPECT_TRUE(primary.reverse(2, 1));
  EXPECT_FALSE(primary.bold(3, 1));
  EXPECT_FALSE(primary.altScreen());
  EXPECT_EQ(primary.bellCount(), 0);
}

// Both strings are in the key echo's format, a blank after each byte, so their length is also the
// number of characters to wait for.
struct KeyCase {
  Key key;
  const char* normalMode;       // as xterm sends it by default
  const char* applicationMode;  // after DECCKM (ESC [ ? 1 h), as curses programs set it
};

TEST(PtyTerminalInput, SendsKeysAsXtermDoes) {
  const std::vector<KeyCase> cases = {
      {Key::F1, "1b 4f 50 ", "1b 4f 50 "},
      {Key::F4, "1b 4f 53 ", "1b 4f 53 "},
      {Key::F5, "1b 5b 31 35 7e ", "1b 5b 31 35 7e "},
      {Key::F6, "1b 5b 31 37 7e ", "1b 5b 31 37 7e "},
      {Key::F10, "1b 5b 32 31 7e ", "1b 5b 32 31 7e "},
      {Key::Up, "1b 5b 41 ", "1b 4f 41 "},
      {Key::Down, "1b 5b 42 ", "1b 4f 42 "},
      {Key::Right, "1b 5b 43 ", "1b 4f 43 "},
      {Key::Left, "1b 5b 44 ", "1b 4f 44 "},
      {Key::Home, "1b 5b 48 ", "1b 4f 48 "},
      {Key::End, "1b 5b 46 ", "1b 4f 46 "},
      {Key::PgUp, "1b 5b 35 7e ", "1b 5b 35 7e "},
      {Key::PgDn, "1b 5b 36 7e ", "1b 5b 36 7e "},
      {Key::Insert, "1b 5b 32 7e ", "1b 5b 32 7e "},
      {Key::Delete, "1b 5b 33 7e ", "1b 5b 33 7e "},
      {Key::Esc, "1b ", "1b "},
      {Key::Enter, "0d ", "0d "},
      {Key::Tab, "09 ", "09 "},
      {Key::Backspace, "7f ", "7f "},
  };
  for (const bool application : {false, true}) {
    // Here ESC is already a real byte, since the script prints the setup with '%s' and would leave
    // a backslash escape as it is.
    auto term = keyEcho(application ? "\033[?1h" : "");
    ASSERT_TRUE(term.waitForText("READY"));
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(keyName(c.key) + (application ? " in application mode" : ""));
      const std::string expected = application ? c.applicationMode : c.normalMode;
      // The mark has to come before the key, or a quick echo could fall ahead of it and be missed.
      const std::size_t mark = term.mark();
      term.sendKey(c.key);
      EXPECT_EQ(echoed(term, mark, expected.size()), expected);
    }
  }
}

TEST(PtyTerminalInput, SendsRawBytesAltAndCtrlLetters) {
  auto term = keyEcho();
  ASSERT_TRUE(term.waitForText("READY"));
  std::size_t mark = term.mark();
  term.send("aZ");
  EXPECT_EQ(echoed(term, mark, 6), "61 5a ");
  mark = term.mark();
  term.sendAlt('x');
  EXPECT_EQ(echoed(term, mark, 6), "1b 78 ");
  mark = term.mark();
  term.sendCtrl('c');  // raw mode: Ctrl-C is a byte, not a signal
  EXPECT_EQ(echoed(term, mark, 3), "03 ");
  EXPECT_TRUE(term.running());
}

TEST(PtyTerminalOutput, CountsTheBytesSentSinceAMark) {
  // Echo is off so that the typed number is not counted as output. The terminal turns the \r into
  // the newline that read waits for; 10 then gives "%10s|", ten blanks and a bar, 11 bytes.
  auto term = shell(R"sh(stty -echo; echo READY; while read -r n; do printf "%${n}s|" ''; done)sh");
  ASSERT_TRUE(term.waitForText("READY"));
  const std::size_t mark = term.mark();
  EXPECT_EQ(term.bytesSince(mark), 0u);
  term.send("10\r");
  ASSERT_TRUE(term.waitForText("|"));
  term.waitForStable(50ms);
  EXPECT_EQ(term.bytesSince(mark), 11u);
  EXPECT_EQ(term.outputSince(mark), std::string(10, ' ') + "|");
}

TEST(PtyTerminalOutput, WaitsTimeOutWhenNothingComes) {
  auto term = shell("echo once; sleep 5");
  ASSERT_TRUE(term.waitForText("once"));
  EXPECT_FALSE(term.waitForText("never", 200ms));
  EXPECT_TRUE(term.waitForStable(100ms, 2s));
  // Text that was never there counts as gone, whereas "once" stays on the screen and runs into the
  // timeout.
  EXPECT_TRUE(term.waitForTextGone("never", 100ms));
  EXPECT_FALSE(term.waitForTextGone("once", 100ms));
}

TEST(PtyTerminalOutput, StabilityWaitsOutAProgramThatKeepsDrawing) {
  // A dot about every 20 ms never leaves the 150 ms of quiet asked for, so the wait must give up
  // at 600 ms.
  auto term = shell("while :; do printf .; sleep 0.02; done");
  EXPECT_FALSE(term.waitForStable(150ms, 600ms));
}

TEST(PtyTerminalProcess, GivesTheProgramItsDirectoryAndEnvironment) {
  TempDir dir;
  PtyOptions options;
  options.cwd = dir.path().string();
  options.env = {{"KINETOR_PROBE", "probe value"}};
  options.unset = {"HOME"};
  // ${HOME-none}, without a colon, gives "none" only for an unset variable; an empty one would
  // print as []. stty prints the rows first, hence 25 80.
  auto term = shell(R"sh(printf '[%s][%s][%s][%s][%s][%s]' "$(pwd)" "$TERM" "$KINETOR_PROBE" "${HOME-none}" "${LC_ALL-none}" "$(stty size)"; sleep 5)sh",
                    options);
  const std::string expected = "[" + dir.path().string() + "][xterm-256color][probe value][none][none][25 80]";
  ASSERT_TRUE(term.waitForText("][25 80]")) << term.screenText();
  // The row is padded with blanks, so only its beginning is compared. The fixed parts take 50
  // characters, which leaves 30 of the 80 columns for the directory's path.
  EXPECT_EQ(term.row(1).substr(0, expected.size()), expected);
}

TEST(PtyTerminalProcess, AnEmptyEnvironmentStillHasTheTerminal) {
  PtyOptions options;
  options.inheritEnvironment = false;
  // The program is named by its full path, as this environment has no PATH to search.
  auto term = PtyTerminal({"/usr/bin/env"}, options);
  ASSERT_TRUE(term.waitForExit());
  EXPECT_TRUE(term.contains("TERM=xterm-256color"));
  EXPECT_TRUE(term.contains("LANG=C.UTF-8"));
  EXPECT_FALSE(term.contains("PATH="));
}

TEST(PtyTerminalProcess, ReportsHowTheProgramEnded) {
  // The last case expects a program that cannot be started to show up as exit code 127, as in a
  // shell, and not as an error from the constructor.
  struct Case {
    std::vector<std::string> argv;
    ExitStatus expected;
  };
  const std::vector<Case> cases = {
      {{"/bin/sh", "-c", "exit 0"}, {.exited = true, .code = 0}},
      {{"/bin/sh", "-c", "exit 3"}, {.exited = true, .code = 3}},
      {{"/bin/sh", "-c", "kill -USR1 $$"}, {.exited = false, .code = 0, .signal = SIGUSR1}},
      {{"/nonexistent/program"}, {.exited = true, .code = 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    PtyTerminal term(c.argv);
    const auto status = term.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, c.expected);
    EXPECT_FALSE(term.running());
  }
}

TEST(PtyTerminalProcess, KeepsWhatTheProgramWroteJustBeforeItEnded) {
  auto term = shell("i=0; while [ $i -lt 300 ]; do echo line $i; i=$((i+1)); done; printf LAST");
  ASSERT_TRUE(term.waitForExit());
  EXPECT_TRUE(term.contains("LAST"));
  EXPECT_TRUE(term.contains("line 299"));
}

TEST(PtyTerminalProcess, SignalsAndResizesReachTheProgram) {
  // On each resize the program says the size it sees and marks the new
  // bottom-right cell, outside the old 80 by 25.
  auto term = shell(R"sh(trap 'echo "size $(stty size)"; printf "\033[30;100HZ\033[1;1H"' WINCH; trap 'echo hup' HUP; echo READY; while :; do sleep 0.05; done)sh");
  ASSERT_TRUE(term.waitForText("READY"));
  term.resize(100, 30);
  EXPECT_EQ(term.columns(), 100);
  EXPECT_EQ(term.rows(), 30);
  EXPECT_TRUE(term.waitForText("size 30 100"));
  // Z is printed after the size, so it needs a wait of its own.
  EXPECT_TRUE(term.waitUntil([&] { return term.cellText(100, 30) == "Z"; })) << term.cellText(100, 30);
  EXPECT_EQ(term.cellText(99, 30), " ");
  term.signal(SIGHUP);
  EXPECT_TRUE(term.waitForText("hup"));
  // The script traps HUP but not TERM, so this signal ends it, and the status must name the
  // signal.
  term.signal(SIGTERM);
  const auto status = term.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGTERM);
}

TEST(PtyTerminalProcess, AProgramStillRunningIsKilledWithItsChildren) {
  pid_t shellPid = 0;
  pid_t childPid = 0;
  {
    // The shell prints the background sleep's process id and then waits for it, so both are
    // running when the scope ends and the terminal is destroyed.
    auto term = shell("sleep 30 & echo child $!; wait");
    ASSERT_TRUE(term.waitForText("child "));
    shellPid = term.pid();
    // "child " is six characters long; stoi stops at the blanks that pad the row after the number.
    childPid = std::stoi(term.row(1).substr(6));
  }
  // Checked without a retry: the shell must be dead and reaped, or at most a zombie, as soon as
  // the terminal is destroyed.
  EXPECT_FALSE(alive(shellPid));
  // The orphan may wait a moment as a zombie for whoever reaps it.
  for (int i = 0; i < 100 && alive(childPid); ++i) ::usleep(10000);
  EXPECT_FALSE(alive(childPid));
}

}  // namespace
}  // namespace kinetor::test
