// The player as a user meets it: the real binary on a pseudo-terminal, its
// screen read through libvterm, WALK compiled from the examples.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "kx/kx_reader.h"
#include "support/kx_fixture.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The frame number on the status line (the last row), 0 when none shows.
std::uint64_t statusFrame(PtyTerminal& term) {
  // The slash after the digits makes sure that the whole number is on screen. Frames count from 1,
  // which leaves 0 free to mean that none shows.
  static const std::regex pattern("frame ([0-9]+)/");
  const std::string line = term.row(term.rows());
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return 0;
  return std::stoull(match[1]);
}

// The picture area as the user sees it: glyphs and colours of every row
// above the status line.
std::string pictureOf(PtyTerminal& term) {
  // Packs each cell's text and its two colours into one string, so that two pictures can be
  // compared as a whole. The loop stops before the last row, since the status line changes even
  // when the picture does not.
  std::string picture;
  for (int row = 1; row < term.rows(); ++row) {
    for (int col = 1; col <= term.columns(); ++col) {
      picture += term.cellText(col, row);
      // Cells without a colour of their own get a fixed stand-by colour, so they compare equal to
      // each other.
      const auto bg = term.backgroundRgb(col, row).value_or(CellRgb{1, 2, 3});
      const auto fg = term.foregroundRgb(col, row).value_or(CellRgb{1, 2, 3});
      picture += {static_cast<char>(bg.red), static_cast<char>(bg.green), static_cast<char>(bg.blue),
                  static_cast<char>(fg.red), static_cast<char>(fg.green), static_cast<char>(fg.blue)};
    }
  }
  return picture;
}

// A cell counts as drawn as soon as either colour is set, whatever its glyph, so a blank on a
// coloured background counts too.
bool drawn(PtyTerminal& term, int col, int row) {
  return term.backgroundRgb(col, row).has_value() || term.foregroundRgb(col, row).has_value();
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The process the shell `shell` runs now.
pid_t childOf(pid_t shell) {
  // Linux lists the children of a thread here, and the main thread has the number of its process.
  // The first one is taken; the result stays 0 when there is none.
  std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  pid_t child = 0;
  in >> child;
  return child;
}

// The ways out of the player: q (0), or a signal sent to it from outside.
constexpr int kWaysOut[] = {0, SIGTERM, SIGHUP};

// Ends, one of those ways, the player that the shell `term` runs.
void leavePlayer(PtyTerminal& term, int how) {
  if (how == 0) {
    term.send("q");
    return;
  }
  // The signal goes to the player alone, so that the shell lives on to show the state of the
  // terminal. The check for 0 matters, as kill with process 0 would signal the test's own process
  // group.
  const pid_t player = childOf(term.pid());
  ASSERT_GT(player, 0);
  ASSERT_EQ(::kill(player, how), 0);
}

// Gives each test a directory of its own with WALK compiled in it, and ways to start the player
// there, directly or from a shell. The files are named without a path, so the status line and the
// messages show the bare names that the tests look for.
class PlayerPty : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path examples = fs::path(KINETOR_BUILD_DIR) / "examples";
    for (const char* name : {"WALK.KXS", "WALK1.SCI", "WALK2.SCI"}) fs::copy_file(examples / name, dir / name);
    // The sources are copied first, as the compiler's output lands in the same directory. A
    // failure here is fatal and keeps the test body from running.
    const std::string compile = "cd '" + dir.path().string() + "' && '" KINETOR_BINARY "' compile WALK.KXS >/dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);
  }

  PtyTerminal play(std::vector<std::string> args, PtyOptions options = {}) {
    args.insert(args.begin(), {KINETOR_BINARY, "play"});
    options.cwd = dir.path().string();
    return PtyTerminal(std::move(args), std::move(options));
  }

  // Runs `script` in sh with $0 the binary, in the test's directory.
  PtyTerminal shell(const std::string& script, PtyOptions options = {}) {
    options.cwd = dir.path().string();
    // sh gives the first word after the script to the script as $0, so the binary's path needs no
    // quoting inside the script text.
    return PtyTerminal({"/bin/sh", "-c", script, KINETOR_BINARY}, std::move(options));
  }

  TempDir dir;
};

TEST_F(PlayerPty, SymbolsPlayWalkAtTheTimelinesTimes) {
  auto term = play({"--graphics", "symbols", "WALK.KX"});
  ASSERT_TRUE(term.waitForText("frame 1/80"));
  // Each new frame on the status line, the clock when it came and its picture.
  struct Seen {
    std::uint64_t frame;
    Clock::time_point at;
    std::string picture;
  };
  std::vector<Seen> seen;
  const auto until = Clock::now() + 3s;
  // Polls every 2 ms and notes an entry only when the frame number changes, so each time is that
  // of a frame's first sighting.
  while (Clock::now() < until) {
    term.pump(2ms);
    const std::uint64_t frame = statusFrame(term);
    if (frame != 0 && (seen.empty() || frame != seen.back().frame)) {
      seen.push_back({frame, Clock::now(), pictureOf(term)});
    }
  }
  ASSERT_GE(seen.size(), 20u) << "frames seen in 3 s at 100 ms each";
  // Show N starts (N - 1) * 100 ms into WALK. The offsets from that are
  // measured from their median, which absorbs when the first one was seen.
  std::vector<double> offsets;
  for (const Seen& s : seen) {
    // Counted from the first frame seen: if that was 2, frame 5 is expected 300 ms later.
    const double expected = static_cast<double>(s.frame - seen[0].frame) * 100.0;
    offsets.push_back(std::chrono::duration<double, std::milli>(s.at - seen[0].at).count() - expected);
  }
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  int onTime = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const double off = offsets[i] - median;
    // A frame has no reason to come early, so little is allowed there. Being late is allowed up to
    // 150 ms for a busy machine, as long as nine in ten stay within 30 ms.
    EXPECT_GT(off, -20) << "frame " << seen[i].frame << " came early";
    EXPECT_LT(off, 150) << "frame " << seen[i].frame << " came late";
    if (std::abs(off) < 30) ++onTime;
    if (i > 0) {
      EXPECT_NE(seen[i].picture, seen[i - 1].picture) << "frame " << seen[i].frame << " looks like the one before";
    }
  }
  // Both sides are multiplied to stay in whole numbers: of 30 frames seen, at least 27 must be on
  // time.
  EXPECT_GE(onTime * 10, static_cast<int>(seen.size()) * 9) << "frames within 30 ms of their time";
  // The same image looks the same each time round.
  for (std::size_t i = 8; i < seen.size(); ++i) {
    // WALK repeats after eight images. The numbers are compared as well, since a frame missed in
    // between would make entries eight apart show different images.
    if (seen[i].frame == seen[i - 8].frame + 8) {
      EXPECT_EQ(seen[i].picture, seen[i - 8].picture);
    }
  }
}

TEST_F(PlayerPty, SpacePausesRightAndLeftStepAndQQuits) {
  auto term = play({"--graphics", "symbols", "WALK.KX"});
  ASSERT_TRUE(term.waitForText("frame 3/80"));
  term.send(" ");
  ASSERT_TRUE(term.waitForText("PAUSED"));
  const std::uint64_t paused = statusFrame(term);
  const std::string picture = pictureOf(term);
  // Long enough for four shows to pass if the pause did not hold.
  std::this_thread::sleep_for(400ms);
  term.pump();
  EXPECT_EQ(statusFrame(term), paused);
  EXPECT_EQ(pictureOf(term), picture);

  term.sendKey(Key::Right);
  ASSERT_TRUE(term.waitUntil([&] { return statusFrame(term) == paused + 1; }));
  // The status line can be read before the rest of the output has come, so the picture is compared
  // only once the screen is still.
  term.waitForStable();
  EXPECT_NE(pictureOf(term), picture);
  term.sendKey(Key::Left);
  ASSERT_TRUE(term.waitUntil([&] { return statusFrame(term) == paused; }));
  term.waitForStable();
  EXPECT_EQ(pictureOf(term), picture);

  term.send(" ");
  ASSERT_TRUE(term.waitForTextGone("PAUSED"));
  // More than two frames on cannot come from the keys pressed before, so the play itself must be
  // running.
  ASSERT_TRUE(term.waitUntil([&] { return statusFrame(term) > paused + 2; }));
  term.send("q");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

TEST_F(PlayerPty, TheEndWaitsForAKeyUnlessAskedNotTo) {
  {
    // 80 frames of 10 ms and a hold of 50 ticks of 1 ms bring the end after 850 ms.
    auto term = play({"--graphics", "symbols", "--fps", "100", "--tick", "1", "WALK.KX"});
    ASSERT_TRUE(term.waitForText("END  frame 80/80"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(term.running());
    term.send("x");
    const auto status = term.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
  }
  // With ticks left at 10 ms this takes about 1.3 s. No key is sent, so the exit must come from
  // the option.
  auto term = play({"--graphics", "symbols", "--fps", "100", "--exit-at-end", "WALK.KX"});
  const auto status = term.waitForExit(10s);
  ASSERT_TRUE(status) << "still running at the end";
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

TEST_F(PlayerPty, NAndPMoveBetweenFiles) {
  fs::copy_file(dir / "WALK.KX", dir / "OTHER.KX");
  auto term = play({"--graphics", "symbols", "WALK.KX", "OTHER.KX"});
  ASSERT_TRUE(term.waitForText("WALK.KX (1/2)"));
  term.send("p");  // nothing before the first
  term.send("n");
  ASSERT_TRUE(term.waitForText("OTHER.KX (2/2)"));
  ASSERT_TRUE(term.waitUntil([&] { return statusFrame(term) >= 3; }));
  term.send("n");  // nothing after the last: it plays on
  std::this_thread::sleep_for(150ms);
  term.pump();
  EXPECT_TRUE(term.contains("OTHER.KX (2/2)"));
  EXPECT_GE(statusFrame(term), 3u);
  term.send("p");
  ASSERT_TRUE(term.waitForText("WALK.KX (1/2)"));
  // The loop chosen with l goes on to the next file and back.
  ASSERT_TRUE(term.waitForText("loop off"));
  term.send("l");
  ASSERT_TRUE(term.waitForText("loop on"));
  term.send("n");
  ASSERT_TRUE(term.waitForText("OTHER.KX (2/2)"));
  EXPECT_TRUE(term.contains("loop on")) << term.screenText();
  term.send("l");
  ASSERT_TRUE(term.waitForText("loop off"));
  term.send("p");
  ASSERT_TRUE(term.waitForText("WALK.KX (1/2)"));
  EXPECT_TRUE(term.contains("loop off")) << term.screenText();
  term.sendKey(Key::Esc);
  const auto status = term.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

TEST_F(PlayerPty, PlusMinusLoopAndRestartShowOnTheStatusLine) {
  auto term = play({"--graphics", "symbols", "WALK.KX"});
  ASSERT_TRUE(term.waitForText("x1  loop off"));
  term.send("+");
  ASSERT_TRUE(term.waitForText("x2  loop off"));
  // Two presses of minus: from x2 to x1 and on to x1/2.
  term.send("--");
  ASSERT_TRUE(term.waitForText("x1/2  loop off"));
  term.send("l");
  ASSERT_TRUE(term.waitForText("x1/2  loop on"));
  // The play must have left frame 1 first, or seeing 1 after the r would prove nothing.
  ASSERT_TRUE(term.waitUntil([&] { return statusFrame(term) >= 3; }));
  term.send("r");
  ASSERT_TRUE(term.waitUntil([&] { return statusFrame(term) == 1; }));
  term.send("q");
  ASSERT_TRUE(term.waitForExit());
}

// The terminal as the shell had it after every way out: its modes (stty),
// the main screen with what was on it, the cursor.
TEST_F(PlayerPty, TheTerminalIsRestoredAfterQSigtermAndSighup) {
  for (const int how : kWaysOut) {
    SCOPED_TRACE(how == 0 ? "q" : strsignal(how));
    // The directory is shared by all rounds of the loop, so files of an earlier round must not be
    // left to be compared.
    fs::remove(dir / "before");
    fs::remove(dir / "after");
    // stty -g prints all modes on one line, so two equal files mean equal modes. The echo puts
    // text on the main screen before the player covers it.
    auto term = shell("stty -g >before; echo SHELL-WAS-HERE; \"$0\" play --graphics symbols WALK.KX; "
                      "stty -g >after; echo DONE");
    ASSERT_TRUE(term.waitForText("frame 2/80"));
    EXPECT_TRUE(term.altScreen());
    EXPECT_FALSE(term.cursorVisible());
    // A fatal check inside the helper ends only the helper, so the wrapper is needed to end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(leavePlayer(term, how));
    ASSERT_TRUE(term.waitForText("DONE"));
    EXPECT_FALSE(term.altScreen());
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_TRUE(term.contains("SHELL-WAS-HERE")) << term.screenText();
    EXPECT_FALSE(term.contains("frame ")) << term.screenText();
    EXPECT_EQ(readFile(dir / "after"), readFile(dir / "before"));
    // Two empty files would be equal too, so the comparison counts only if stty did print
    // something.
    EXPECT_FALSE(readFile(dir / "before").empty());
  }
}

// Kitty keeps the pictures it was sent after the alternate screen is gone:
// every way out deletes them, after the last picture and before leaving.
TEST_F(PlayerPty, KittyPicturesAreDeletedOnEveryWayOut) {
  // The three marks searched for in the raw output: a=d with d=A deletes all pictures, a=T sends
  // one and shows it, and resetting mode 1049 goes back to the main screen.
  constexpr std::string_view kDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";
  constexpr std::string_view kSendPicture = "\x1b_Ga=T";
  constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
  for (const int how : kWaysOut) {
    SCOPED_TRACE(how == 0 ? "q" : strsignal(how));
    auto term = shell("\"$0\" play --graphics kitty WALK.KX; echo DONE");
    ASSERT_TRUE(term.waitForText("frame 2/80"));
    ASSERT_NE(term.outputSince(0).find(kSendPicture), std::string::npos) << "no kitty picture was sent";
    ASSERT_NO_FATAL_FAILURE(leavePlayer(term, how));
    ASSERT_TRUE(term.waitForText("DONE"));
    const std::string output = term.outputSince(0);
    // The last delete is the one that counts, since others are sent between pictures while the
    // play runs.
    const std::size_t deleted = output.rfind(kDeleteAll);
    ASSERT_NE(deleted, std::string::npos);
    EXPECT_GT(deleted, output.rfind(kSendPicture)) << "a picture was sent after the last delete";
    EXPECT_LT(deleted, output.rfind(kLeaveAlternateScreen));
  }
}

TEST_F(PlayerPty, ResizeFitsThePictureAgain) {
  auto term = play({"--graphics", "symbols", "WALK.KX"});
  ASSERT_TRUE(term.waitForText("frame 2/80"));
  term.waitForStable(50ms);
  // 80x24 above the status line: 64 columns from column 9.
  EXPECT_FALSE(drawn(term, 8, 12));
  // 80 - 64 leaves 8 blank columns on each side, so the picture covers columns 9 to 72. The four
  // checks take the cells just inside and just outside both edges.
  EXPECT_TRUE(drawn(term, 9, 12));
  EXPECT_TRUE(drawn(term, 72, 12));
  EXPECT_FALSE(drawn(term, 73, 12));
  // 100x39: 100 columns (100 * 8 * 3 / 64 makes 37.5, so 38 rows).
  term.resize(100, 40);
  // The status line on row 40 shows that the player has taken up the new size.
  ASSERT_TRUE(term.waitUntil([&] { return term.row(40).find("frame") != std::string::npos; }));
  term.waitForStable(50ms);
  EXPECT_TRUE(drawn(term, 1, 20));
  EXPECT_TRUE(drawn(term, 100, 20));
  EXPECT_TRUE(drawn(term, 50, 38));
  // The picture has 38 of the 39 rows above the status line, so the last of them stays blank.
  EXPECT_FALSE(drawn(term, 50, 39));
  term.send("q");
  ASSERT_TRUE(term.waitForExit());
}

TEST_F(PlayerPty, CtrlZStopsAndFgGoesOn) {
  // A shell with job control, as a user's is.
  auto term = shell("set -m; \"$0\" play --graphics symbols WALK.KX; echo STOPPED; read x; fg; echo EXITED $?");
  ASSERT_TRUE(term.waitForText("frame 2/80"));
  // With set -m the player has a process group of its own, so the stop hits it alone and the shell
  // goes on to its echo. The terminal must already be restored by then.
  term.sendCtrl('z');
  ASSERT_TRUE(term.waitForText("STOPPED"));
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
  // Enter ends the shell's read, and fg then continues the player. It has to enter the alternate
  // screen and draw the status line anew.
  term.send("\r");
  ASSERT_TRUE(term.waitUntil([&] { return term.altScreen() && statusFrame(term) > 0; }));
  EXPECT_FALSE(term.cursorVisible());
  term.send("q");
  // fg returns the status of the job it waited for, so the 0 is the player's own.
  ASSERT_TRUE(term.waitForText("EXITED 0"));
}

// Leading its own session (setsid, tmux new-session, ssh host cmd), the
// player has no shell that could continue it: Ctrl-Z, typed about every
// millisecond, does nothing, and the terminal is never seen in line mode
// while a key is handled.
TEST_F(PlayerPty, WithNoJobControlCtrlZLeavesTheTerminalAlone) {
  auto term = play({"--graphics", "symbols", "WALK.KX"});
  ASSERT_TRUE(term.waitForText("frame 2/80"));
  int inLineMode = 0;
  for (int i = 0; i < 300; ++i) {
    term.sendCtrl('z');
    // Read back to back while the key is handled.
    for (int sample = 0; sample < 200; ++sample) inLineMode += term.lineMode() ? 1 : 0;
    term.pump();
  }
  EXPECT_EQ(inLineMode, 0);
  EXPECT_TRUE(term.altScreen());
  term.send("q");
  const std::optional<ExitStatus> status = term.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
}

// Its output stopped as ^S stops it, the player waits to write a frame: an
// ending signal still ends it, the terminal's modes given back.
TEST_F(PlayerPty, EndingSignalsEndItWhileItsOutputIsStopped) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    auto term = play({"--graphics", "symbols", "WALK.KX"});
    ASSERT_TRUE(term.waitForText("frame 2/80"));
    term.sendCtrl('z');
    term.sendCtrl('s');
    term.stopOutput(true);
    std::this_thread::sleep_for(100ms);  // a frame or two falls due meanwhile
    term.signal(sig);
    const std::optional<ExitStatus> status = term.waitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, (ExitStatus{false, 0, sig}));
    EXPECT_TRUE(term.lineMode());
  }
}

TEST_F(PlayerPty, SkippedWordsAreShownOnceAndListedAfterQuitting) {
  KxFixture kx;  // MEDIUM, 2 screens
  kx.sequence = {0, -2, 1, 99, 2, -4};
  dir.write("STRAY.KX", kx.bytes());
  auto term = shell("\"$0\" play --graphics symbols STRAY.KX; echo DONE");
  ASSERT_TRUE(term.waitForText("skipped a loop end with no loop open"));
  term.send("q");
  ASSERT_TRUE(term.waitForText("DONE"));
  EXPECT_TRUE(term.contains("kinetor: STRAY.KX: word 1 skipped: a loop end with no loop open")) << term.screenText();
  EXPECT_TRUE(term.contains("kinetor: STRAY.KX: word 3 skipped: an image beyond the screens")) << term.screenText();
}

// Bad input: the messages `kinetor info` gives, a failure status, and not a
// byte sent to the terminal.
TEST_F(PlayerPty, BadInputIsRefusedAsInfoRefusesIt) {
  dir.write("SHORT.KX", KxFixture{}.bytes().substr(0, 3000));
  dir.write("HEAD.KX", "not a KX file at all, but longer than its forty-seven byte head");
  dir.makeDirectory("FOLDER.KX");
  for (const char* name : {"MISSING.KX", "SHORT.KX", "HEAD.KX", "FOLDER.KX"}) {
    SCOPED_TRACE(name);
    // The order of the redirections matters: errors go to the pipe first, and only then is the
    // normal output thrown away. sed keeps the first line of the errors.
    const std::string info = "\"$0\" info " + std::string(name) + " 2>&1 >/dev/null | sed -n 1p";
    auto expected = shell(info);
    ASSERT_TRUE(expected.waitForExit());
    // A screen row is filled up with blanks, which are cut off so that the message can be searched
    // for in the other terminal.
    const std::string message = expected.row(1).substr(0, expected.row(1).find_last_not_of(' ') + 1);
    ASSERT_NE(message.find(name), std::string::npos) << message;

    // The good file comes first, so the bad one must be found before the play of the first has
    // started.
    auto term = play({"WALK.KX", name});
    const auto status = term.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 1}));
    EXPECT_TRUE(term.contains(message)) << term.screenText();
    // Terminal control starts with the escape byte, so its absence shows that neither modes nor
    // screen were switched by output.
    EXPECT_EQ(term.outputSince(0).find('\x1b'), std::string::npos) << "the terminal was touched";
  }
}

TEST_F(PlayerPty, WithoutATerminalThereIsAMessage) {
  // One case takes the terminal away from the input, the other from the output. exec puts the
  // player in the shell's place, so the exit status is its own.
  for (const char* redirection : {"exec \"$0\" play WALK.KX </dev/null", "exec \"$0\" play WALK.KX >out"}) {
    SCOPED_TRACE(redirection);
    auto term = shell(redirection);
    const auto status = term.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 1}));
    EXPECT_TRUE(term.contains("KINETOR needs a terminal")) << term.screenText();
    EXPECT_EQ(term.outputSince(0).find('\x1b'), std::string::npos);
  }
  // Nothing may reach the redirected output; the message goes to the terminal by the error stream.
  EXPECT_EQ(readFile(dir / "out"), "");

  PtyOptions dumbTerminal;
  dumbTerminal.env = {{"TERM", "dumb"}};
  auto dumb = play({"WALK.KX"}, dumbTerminal);
  const auto status = dumb.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 1}));
  EXPECT_TRUE(dumb.contains("needs a terminal that can move its cursor")) << dumb.screenText();
  EXPECT_EQ(dumb.outputSince(0).find('\x1b'), std::string::npos);
}

// --------------------------------------------------------------- --frame N

struct Colour {
  int red, green, blue;
};

// Tests --frame, which prints one picture and needs no terminal. The picture goes into a file, and
// its cells are compared with colours worked out from the KX file itself.
class FrameInAPipe : public PlayerPty {
 protected:
  // The frame as printed into a file, then shown on an 80x25 terminal by cat.
  std::string printFrame(int n) {
    const std::string out = "frame" + std::to_string(n);
    // Setting TERM and COLORTERM here gives true colour whatever the suite's own environment says.
    const std::string command = "cd '" + dir.path().string() + "' && TERM=xterm-256color COLORTERM=truecolor '" +
                                KINETOR_BINARY + "' play --frame " + std::to_string(n) + " WALK.KX >" + out;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return (dir / out).string();
  }

  // The colour of each image pixel of frame `n` (image n-1 of WALK, whose
  // screens hold four images of 160x100), read from the file itself.
  std::vector<Colour> imageColours(int frame) {
    std::ifstream in(dir / "WALK.KX", std::ios::binary);
    const kx::KxReadResult read = kx::readKxFile(in);
    const kx::KxFile& file = *read.file;
    const int image = frame - 1;
    // Four images to a screen, left to right and then down. Frame 3 is image 2: screen 0, left 0,
    // top 100.
    const auto screen = file.screen(image / 4);
    const int left = image % 4 % 2 * 160;
    const int top = image % 4 / 2 * 100;
    std::vector<Colour> colours;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        const int index = screen[static_cast<std::size_t>((top + y) * 320 + left + x)];
        // Scales a 6-bit palette part to 8 bits, rounded to the nearest: 32 gives 8191 / 63 = 130.
        const auto six = [&](int c) { return (file.palette[static_cast<std::size_t>(index * 3 + c)] * 255 + 31) / 63; };
        colours.push_back({six(0), six(1), six(2)});
      }
    }
    return colours;
  }
};

// The sum of the differences of the three parts, from 0 for equal colours to 765 for black against
// white.
int distance(const CellRgb& cell, const Colour& colour) {
  return std::abs(cell.red - colour.red) + std::abs(cell.green - colour.green) + std::abs(cell.blue - colour.blue);
}

TEST_F(FrameInAPipe, TheCellsTakeTheColoursOfTheImage) {
  for (const int n : {1, 3}) {
    SCOPED_TRACE(n);
    const std::vector<Colour> image = imageColours(n);
    auto term = PtyTerminal({"cat", printFrame(n)});
    ASSERT_TRUE(term.waitForExit());
    // 80x24 at most, 4:3 with cells 1:2: 64x24 cells from column 1, each
    // 2.5 x 4.17 image pixels. Cells over one colour must show it.
    int uniform = 0;
    int matching = 0;
    for (int row = 1; row <= 24; ++row) {
      for (int col = 1; col <= 64; ++col) {
        // The start is rounded down and the end up, so pixels that a cell covers in part belong to
        // it. Column 2 runs from 320 - 160 = 160, / 64 = 2, up to but not including 383 / 64 = 5.
        const int x0 = (col - 1) * 160 / 64, x1 = (col * 160 + 63) / 64;
        const int y0 = (row - 1) * 100 / 24, y1 = (row * 100 + 23) / 24;
        const Colour first = image[static_cast<std::size_t>(y0 * 160 + x0)];
        bool same = true;
        for (int y = y0; y < y1 && same; ++y) {
          for (int x = x0; x < x1 && same; ++x) {
            const Colour c = image[static_cast<std::size_t>(y * 160 + x)];
            same = c.red == first.red && c.green == first.green && c.blue == first.blue;
          }
        }
        // A cell over several colours has no single right answer, so it is left out of the count.
        if (!same) continue;
        ++uniform;
        const auto bg = term.backgroundRgb(col, row);
        const auto fg = term.foregroundRgb(col, row);
        // The glyph may show the colour by its ink or by its background, so the nearer of the two
        // counts. 999 is more than any real distance, so a missing colour cannot match.
        const int best = std::min(bg ? distance(*bg, first) : 999, fg ? distance(*fg, first) : 999);
        if (best <= 12) ++matching;
      }
    }
    // Of the 1536 cells enough must lie over one colour, or the share of matches below would rest
    // on too few.
    EXPECT_GT(uniform, 150);
    EXPECT_GE(matching * 100, uniform * 98) << matching << " of " << uniform << " cells";
    EXPECT_FALSE(term.backgroundRgb(65, 12).has_value()) << "drawn beyond the 4:3 picture";
  }
}

TEST_F(FrameInAPipe, TwoFramesGiveTwoPicturesAndAFrameTooFarIsAnError) {
  const std::string first = readFile(printFrame(1));
  const std::string second = readFile(printFrame(2));
  EXPECT_NE(first, second);
  EXPECT_EQ(readFile(printFrame(9)), first) << "frame 9 is image 1 again";
  const std::string command = "cd '" + dir.path().string() + "' && '" KINETOR_BINARY
                              "' play --frame 81 WALK.KX >/dev/null 2>err";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(readFile(dir / "err"), "kinetor: WALK.KX: there is no frame 81: the play shows 80 frames\n");
}

// A script is compiled in memory: the frame is the compiled KX file's, no
// file is written, and a fault is compile's, word for word and status.
TEST_F(FrameInAPipe, AScriptIsPlayedWithoutItsKxFileAndItsFaultsAreCompilesOwn) {
  const std::string fromKx = readFile(printFrame(3));
  fs::remove(dir / "WALK.KX");
  fs::create_directory(dir / "elsewhere");
  const auto run = [&](const std::string& arguments) {
    const std::string command = "cd '" + (dir / "elsewhere").string() +
                                "' && TERM=xterm-256color COLORTERM=truecolor '" KINETOR_BINARY "' " + arguments +
                                " >out 2>err";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("play --frame 3 ../WALK.KXS"), 0);
  EXPECT_EQ(readFile(dir / "elsewhere" / "out"), fromKx);
  EXPECT_FALSE(fs::exists(dir / "WALK.KX"));

  // BAD.KXS: a frame past the two screens' eight images.
  std::ofstream(dir / "BAD.KXS") << "Bad\nMEDIUM\nWALK1\nWALK2\n.\n1 2\n3 9 E\n.\n";
  for (const char* script : {"../BAD.KXS", "../MISSING.KXS"}) {
    SCOPED_TRACE(script);
    const int compileStatus = run(std::string("compile ") + script);
    const std::string compileSaid = readFile(dir / "elsewhere" / "err");
    ASSERT_NE(compileStatus, 0);
    EXPECT_EQ(run(std::string("play --frame 1 ") + script), compileStatus);
    EXPECT_EQ(readFile(dir / "elsewhere" / "err"), compileSaid);
    EXPECT_EQ(readFile(dir / "elsewhere" / "out"), "");
  }
  EXPECT_NE(readFile(dir / "elsewhere" / "err").find("MISSING.KXS: error: "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "BAD.KX"));
}

}  // namespace
}  // namespace kinetor::test
