// The terminal backend on a pseudo-terminal: the program's side runs in a
// forked child with the slave as its terminal; the test reads what it sends
// and sets sizes and reads modes through the master.
#include "platform/posix/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/sanitizer.h"

namespace kinetor::platform {
namespace {

using namespace std::chrono_literals;

// The program's side of a test: reports lines to the test, and waits for its
// go-ahead when told to.
struct ChildSide {
  // The write end of the report pipe and the read end of the control pipe; PtyRun holds the
  // opposite ends.
  int reportFd;
  int controlFd;
  // Sends the line and its newline in one write, so that short lines from the job and from its
  // session leader, which share the pipe, do not mix.
  void report(const std::string& line) const {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t ignored = write(reportFd, text.data(), text.size());
  }
  // Blocks until go() sends its byte. It also returns when the test closes its end of the pipe, so
  // a child does not wait for a test that has gone.
  void waitForGo() const {
    char byte;
    [[maybe_unused]] ssize_t ignored = read(controlFd, &byte, 1);
  }
};

// Sets the character and the attribute of every cell before the text goes in, so all rows but the
// first are blank. The 24-row test depends on that.
terminal::TextScreen helloScreen(std::string_view text = "HELLO") {
  terminal::TextScreen screen;
  terminal::fillCells(screen, 1, 1, terminal::kColumns, terminal::kRows, ' ', terminal::CellPlane::Character);
  terminal::fillCells(screen, 1, 1, terminal::kColumns, terminal::kRows, terminal::kAttrExit, terminal::CellPlane::Attribute);
  terminal::putText(screen, 1, 1, text);
  return screen;
}

// The state points at `screen` and does not copy it, so the screen must outlive the state.
terminal::DisplayState displayOf(const terminal::TextScreen& screen, terminal::CursorShape shape = terminal::CursorShape::Hidden,
                       int col = 1, int row = 1) {
  return terminal::DisplayState{&screen, shape, col, row, 0, {}};
}

void prepareChildEnvironment() {
  // Fixes the terminal type and locale and removes variables of the host, so that the bytes sent
  // do not depend on where the test runs.
  setenv("TERM", "xterm-256color", 1);
  unsetenv("COLORTERM");
  unsetenv("ESCDELAY");
  setenv("LC_ALL", "C.UTF-8", 1);
  // Several tests end the child by signals such as SIGSEGV and SIGQUIT, whose default action dumps
  // core; a limit of 0 keeps core files from being written.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

// The test's side: the master of the pseudo-terminal and the child.
class PtyRun {
 public:
  // With `asJob`, the program runs as a job of a shell-like session leader
  // (its own process group, in the foreground), so that SIGTSTP can stop it.
  PtyRun(int columns, int rows, const std::function<int(const ChildSide&)>& body,
         bool asJob = false) {
    // Two pipes beside the terminal: reports run from child to test, go-aheads from test to child.
    // Keeping them apart from the terminal leaves its output exactly as the backend sent it.
    int report[2];
    int control[2];
    if (pipe(report) != 0 || pipe(control) != 0) std::abort();
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    termios modes{};
    // What stays from cfmakeraw is mainly the 8-bit character size; the three assignments below
    // replace the input, output and local flags it cleared.
    cfmakeraw(&modes);  // a plain terminal's modes, as a shell would leave them
    modes.c_iflag = ICRNL | IXON;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    cfsetspeed(&modes, B38400);
    // The child becomes a session leader with the slave as its controlling terminal and as its
    // stdin, stdout and stderr; the test gets the master.
    pid_ = forkpty(&master_, nullptr, &modes, &size);
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      // Each side closes the ends it does not use. Otherwise the child would itself hold the
      // control pipe open and never see its end.
      close(report[0]);
      close(control[1]);
      prepareChildEnvironment();
      const ChildSide side{report[1], control[0]};
      // The body's result becomes the exit status. _exit keeps the child from returning into the
      // test runner or running its exit handlers.
      if (!asJob) _exit(body(side));
      runAsJob(side, body);
    }
    close(report[1]);
    close(control[0]);
    report_ = report[0];
    control_ = control[1];
    // Kept for inOriginalModes, which tells whether the backend put back what it found.
    original_ = modes;
  }

  ~PtyRun() {
    // wait() sets pid_ to -1 once the child is reaped, so a process number that may have been
    // reused is not killed here.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // The job is a child of the session leader, not of the test, so it can be killed here but not
    // waited for.
    if (job_ > 0) kill(job_, SIGKILL);
    if (master_ >= 0) close(master_);
    close(report_);
    close(control_);
  }

  // Everything the program has sent so far, read on until `needle` appears.
  bool outputContains(std::string_view needle, std::chrono::milliseconds timeout = 3s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (output_.find(needle, shownFrom_) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      readFrom(master_, output_, 20);
    }
  }
  // What was sent since the last call, after waiting `quiet` for more.
  std::string takeOutput(std::chrono::milliseconds quiet = 100ms) {
    const auto end = std::chrono::steady_clock::now() + quiet;
    while (std::chrono::steady_clock::now() < end) readFrom(master_, output_, 10);
    std::string taken = output_.substr(shownFrom_);
    shownFrom_ = output_.size();
    return taken;
  }
  void forgetOutput() { takeOutput(50ms); }
  void drainOutput() { readFrom(master_, output_, 0); }

  // The next line the program's side reported.
  std::string nextReport(std::chrono::milliseconds timeout = 3s) {
    // One read may bring several lines: the first is returned and the rest stay in reports_ for
    // the next calls. A timeout gives "(nothing)", which a test can also expect on purpose.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto newline = reports_.find('\n');
      if (newline != std::string::npos) {
        std::string line = reports_.substr(0, newline);
        reports_.erase(0, newline + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() >= end) return "(nothing)";
      readFrom(report_, reports_, 20);
      // Without this a child with much to draw could fill the terminal's buffer, block in its
      // write and never get to its report.
      readFrom(master_, output_, 0);  // keep the terminal drained
    }
  }

  void type(std::string_view bytes) {
    [[maybe_unused]] ssize_t ignored = write(master_, bytes.data(), bytes.size());
  }
  void go() {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(control_, &byte, 1);
  }
  void resize(int columns, int rows) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  termios modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  const termios& originalModes() const { return original_; }
  // As ^S does where flow control is on: the program's writes find no room.
  void stopOutput(bool stopped) {
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) std::abort();
    tcflow(slave, stopped ? TCOOFF : TCOON);
    close(slave);
  }
  void closeMaster() {
    close(master_);
    master_ = -1;
  }
  pid_t pid() const { return pid_; }

  // The child's end: its wait status.
  int wait() {
    // Polls for up to 5 s and keeps draining the terminal, so that a child writing its last bytes
    // is not blocked by a full buffer. On timeout the result is -1, which reads as neither exited
    // nor signalled, and pid_ stays set for the destructor to kill.
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= end) return -1;
      if (master_ >= 0) readFrom(master_, output_, 10);
      std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
    return status;
  }

 private:
  static void readFrom(int fd, std::string& into, int timeoutMs) {
    // Waits at most timeoutMs for input and appends one read of up to 4096 bytes. POLLIN is looked
    // at first, so bytes left behind by a side that has closed are still collected.
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0 || (in.revents & POLLIN) == 0) {
      // After a hang-up poll returns at once; sleeping the time out keeps the callers' loops from
      // spinning until their deadlines.
      if (timeoutMs > 0 && (in.revents & (POLLHUP | POLLERR)) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      }
      return;
    }
    char bytes[4096];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    // A failed read, as on a master whose slave is closed, adds nothing.
    if (count > 0) into.append(bytes, static_cast<std::size_t>(count));
  }

  [[noreturn]] static void runAsJob(const ChildSide& side,
                                    const std::function<int(const ChildSide&)>& body) {
    signal(SIGTTOU, SIG_IGN);
    // The job is a group of its own with a parent in another group of the same session. A session
    // leader's own group is orphaned, and the system does not let SIGTSTP stop an orphaned group.
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      // Ignoring a signal is inherited over fork, so the job takes the default back before the
      // program's side starts.
      signal(SIGTTOU, SIG_DFL);
      _exit(body(side));
    }
    // Both processes set the group, whichever runs first, so it exists by the time tcsetpgrp names
    // it.
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    // pid() is the leader's, so the test learns from this line which process to stop and continue.
    side.report("job " + std::to_string(job));
    for (;;) {
      int status = 0;
      // WUNTRACED makes waitpid return for a stop as well as for an end. After a stop the loop
      // waits again, and a continue is not reported.
      if (waitpid(job, &status, WUNTRACED) < 0) _exit(1);
      if (WIFSTOPPED(status)) {
        side.report("stopped " + std::to_string(WSTOPSIG(status)));
        continue;
      }
      // A job ended by a signal has no exit status and is reported as "exit -1".
      side.report("exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
      _exit(0);
    }
  }

  pid_t pid_ = -1;
  pid_t job_ = -1;
  int master_ = -1;
  int report_ = -1;
  int control_ = -1;
  termios original_{};
  // All the terminal output read so far; it is never shortened. shownFrom_ marks where the part
  // not yet taken begins.
  std::string output_;
  std::size_t shownFrom_ = 0;
  // Report bytes not yet returned by nextReport, possibly ending in a partial line.
  std::string reports_;

 public:
  void setJob(pid_t job) { job_ = job; }
};

// All five flags must be off. ISIG off lets Ctrl-C arrive as a byte, and ICRNL off lets Enter
// arrive as 13 and not as 10.
bool inProgramModes(const termios& modes) {
  return (modes.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (modes.c_iflag & (IXON | ICRNL)) == 0;
}

// Compares the local, input and output flags; control characters, speed and character size are not
// looked at.
bool inOriginalModes(const termios& modes, const termios& original) {
  return modes.c_lflag == original.c_lflag && modes.c_iflag == original.c_iflag &&
         modes.c_oflag == original.c_oflag;
}

// The child's terminal showing `screen`; nothing, and the error reported,
// when it cannot be opened.
std::unique_ptr<TerminalBackend> openShowing(const ChildSide& side, const terminal::TextScreen& screen) {
  // The caller declares its screen before the terminal, so the screen is destroyed after it.
  std::string error;
  auto terminal = openTerminal(error);
  if (!terminal) {
    side.report("error " + error);
    return nullptr;
  }
  terminal->present(displayOf(screen));
  return terminal;
}

// Opens the terminal, shows HELLO, and reads keys until Enter, reporting each.
int showAndEchoKeys(const ChildSide& side) {
  const terminal::TextScreen screen = helloScreen();
  auto terminal = openShowing(side, screen);
  if (!terminal) return 2;
  side.report("ready");
  for (;;) {
    const terminal::KeyCode key = terminal->readKey();
    side.report("key " + std::to_string(key));
    if (key == terminal::kKeyEnter) break;
  }
  // Closes before reporting, so that at "closed" the modes and the last bytes are already final.
  // The wait that follows keeps the child alive while the test looks at them.
  terminal.reset();
  side.report("closed");
  side.waitForGo();
  return 0;
}

// Enter ends showAndEchoKeys: the key read, the terminal closed, a clean exit.
void pressEnterToEnd(PtyRun& run) {
  run.type("\r");
  EXPECT_EQ(run.nextReport(), "key 13");
  EXPECT_EQ(run.nextReport(), "closed");
  run.go();
  EXPECT_EQ(run.wait(), 0);
}

TEST(TerminalBackendTest, TakesTheTerminalAndGivesItBackWithoutClearingIt) {
  PtyRun run(80, 25, showAndEchoKeys);
  ASSERT_EQ(run.nextReport(), "ready");
  // The report "ready" comes after openTerminal and the first present, so the modes are settled by
  // now.
  EXPECT_TRUE(inProgramModes(run.modes()));
  ASSERT_TRUE(run.outputContains("HELLO"));
  const std::string started = run.takeOutput();
  EXPECT_NE(started.find("\x1b[?7l"), std::string::npos) << "autowrap stays on";
  EXPECT_EQ(started.find("\x1b[?1049h"), std::string::npos) << "the alternate screen is not used";

  run.type("\r");
  EXPECT_EQ(run.nextReport(), "key 13");
  ASSERT_EQ(run.nextReport(), "closed");
  EXPECT_TRUE(inOriginalModes(run.modes(), run.originalModes()));
  // takeOutput above has consumed the start-up bytes, so what is found here was sent on the way
  // out.
  const std::string ended = run.takeOutput();
  EXPECT_NE(ended.find("\x1b[?7h"), std::string::npos) << "autowrap not restored";
  EXPECT_NE(ended.find("\x1b[?25h"), std::string::npos) << "cursor not shown";
  EXPECT_EQ(ended.find("\x1b[2J"), std::string::npos) << "the last screen must stay";
  EXPECT_EQ(ended.find("\x1b[H"), std::string::npos) << "the cursor must stay where it was";
  run.go();
  EXPECT_EQ(run.wait(), 0);
}

TEST(TerminalBackendTest, KeysArriveDecodedAndInOrder) {
  PtyRun run(80, 25, showAndEchoKeys);
  ASSERT_EQ(run.nextReport(), "ready");
  // Ctrl-C is a key here, not a signal.
  run.type("a\x1b[A\x1bOP\x03\x7f");
  // The values show the coding: 'a' is 97, and keys without a character are 256 plus their PC scan
  // code, Up 256 + 72 = 328 and F1 256 + 59 = 315. Ctrl-C stays 3, and the byte 0x7f becomes
  // Backspace, 8.
  for (const char* expected : {"key 97", "key 328", "key 315", "key 3", "key 8"}) {
    EXPECT_EQ(run.nextReport(), expected);
  }
  // A lone Esc is answered after its short delay, without a further byte.
  const auto before = std::chrono::steady_clock::now();
  // Esc also begins the sequences above, so it can be told apart only by nothing following it. The
  // 500 ms bound is far tighter than nextReport's own 3 s.
  run.type("\x1b");
  EXPECT_EQ(run.nextReport(), "key 27");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  pressEnterToEnd(run);
}

TEST(TerminalBackendTest, KeyAvailableLeavesTheKeyForReadKey) {
  PtyRun run(80, 25, [](const ChildSide& side) {
    const terminal::TextScreen screen = helloScreen();
    auto terminal = openShowing(side, screen);
    if (!terminal) return 2;
    side.report(std::string("available ") + (terminal->keyAvailable() ? "1" : "0"));
    side.waitForGo();
    int polls = 0;
    // The count ends the loop when no key turns up, so the child cannot spin here for ever.
    while (!terminal->keyAvailable() && ++polls < 500) {
    }
    // Asks once more after the loop has already seen the key: neither call may use it up.
    side.report(std::string("available ") + (terminal->keyAvailable() ? "1" : "0"));
    side.report("key " + std::to_string(terminal->readKey()));
    return 0;
  });
  EXPECT_EQ(run.nextReport(), "available 0");
  // Typed before the go-ahead, so the whole sequence is on its way when polling begins. It is Page
  // Down: 256 + 81 = 337.
  run.type("\x1b[6~");
  run.go();
  EXPECT_EQ(run.nextReport(), "available 1");
  EXPECT_EQ(run.nextReport(), "key 337");
  EXPECT_EQ(run.wait(), 0);
}

TEST(TerminalBackendTest, OnlyChangesAreSentAndAnUnchangedScreenSendsNothing) {
  PtyRun run(80, 25, [](const ChildSide& side) {
    terminal::TextScreen screen = helloScreen();
    auto terminal = openShowing(side, screen);
    if (!terminal) return 2;
    side.report("first");
    side.waitForGo();
    terminal->present(displayOf(screen));
    side.report("same");
    side.waitForGo();
    terminal::putText(screen, 40, 12, "Z");
    terminal->present(displayOf(screen));
    side.report("changed");
    side.waitForGo();
    return 0;
  });
  EXPECT_EQ(run.nextReport(), "first");
  ASSERT_TRUE(run.outputContains("HELLO"));
  // Drops the first painting; otherwise its bytes would be counted as sent by the second present.
  run.forgetOutput();
  run.go();
  EXPECT_EQ(run.nextReport(), "same");
  // Exactly nothing may be sent, not even a cursor movement.
  EXPECT_EQ(run.takeOutput(), "");
  run.go();
  EXPECT_EQ(run.nextReport(), "changed");
  const std::string sent = run.takeOutput();
  EXPECT_NE(sent.find('Z'), std::string::npos);
  // A screen of 80 by 25 has 2000 cells; 40 bytes leave room for a cursor movement, an attribute
  // and the Z, but not for a repaint.
  EXPECT_LT(sent.size(), 40u) << "a one-cell change resent the screen";
  run.go();
  EXPECT_EQ(run.wait(), 0);
}

// Keys typed over the notice are dropped: the user cannot see what they do.
TEST(TerminalBackendTest, SmallTerminalShowsANoticeAndDropsTheKeysTypedOverIt) {
  PtyRun run(40, 10, showAndEchoKeys);
  ASSERT_EQ(run.nextReport(), "ready");
  ASSERT_TRUE(run.outputContains("this terminal is 40x10"));
  EXPECT_TRUE(run.outputContains("KINETOR needs 80x24;"));
  // The notice replaces the screen; no cut-off part of it is shown.
  EXPECT_EQ(run.takeOutput().find("HELLO"), std::string::npos);

  run.type("x");
  // Here "(nothing)" is the wanted answer, so the wait is shortened from 3 s.
  EXPECT_EQ(run.nextReport(300ms), "(nothing)") << "a key went through while too small";
  run.resize(60, 20);
  EXPECT_TRUE(run.outputContains("this terminal is 60x20"));
  run.resize(80, 25);
  ASSERT_TRUE(run.outputContains("HELLO"));
  run.type("y");
  // An 'x' that had been kept would come first, as "key 120".
  EXPECT_EQ(run.nextReport(), "key 121");

  // Any resize repaints everything, larger terminals included.
  run.forgetOutput();
  run.resize(120, 40);
  EXPECT_TRUE(run.outputContains("\x1b[2J"));
  EXPECT_TRUE(run.outputContains("HELLO"));
  pressEnterToEnd(run);
}

// On 24 rows the screen goes without a row of blanks: HELLO's screen keeps
// its top row and loses the bottom one; one that needs both gets the notice.
TEST(TerminalBackendTest, TwentyFourRowsShowTheScreenLessABlankRow) {
  PtyRun run(80, 24, [](const ChildSide& side) {
    terminal::TextScreen screen = helloScreen();
    auto terminal = openShowing(side, screen);
    if (!terminal) return 2;
    side.report("first");
    side.waitForGo();
    // The first row has HELLO and the last now has text too, so neither can be left out, and the
    // notice asks for 25 rows where it otherwise asks for 24.
    terminal::putText(screen, 1, 25, "BOTTOM");
    terminal->present(displayOf(screen));
    side.report("full");
    side.waitForGo();
    return 0;
  });
  EXPECT_EQ(run.nextReport(), "first");
  ASSERT_TRUE(run.outputContains("HELLO"));
  const std::string first = run.takeOutput();
  // Matches the start of a cursor movement to row 25. The cursor sequences with "?25" do not
  // match, because of the question mark.
  EXPECT_EQ(first.find("\x1b[25"), std::string::npos) << "row 25 sent to a 24-row terminal";
  EXPECT_EQ(first.find("KINETOR needs"), std::string::npos);
  run.go();
  EXPECT_EQ(run.nextReport(), "full");
  EXPECT_TRUE(run.outputContains("KINETOR needs 80x25; this terminal is 80x24"));
  run.go();
  EXPECT_EQ(run.wait(), 0);
}

// Keys typed while the program is busy are kept up to a screen's worth; the
// rest are dropped, and whatever else was typed goes once the program has
// read the kept ones.
TEST(TerminalBackendTest, TypeAheadKeepsTheFirstSixtyFourKeys) {
  PtyRun run(80, 25, [](const ChildSide& side) {
    const terminal::TextScreen screen = helloScreen();
    auto terminal = openShowing(side, screen);
    if (!terminal) return 2;
    side.report("busy");
    side.waitForGo();
    int count = 0;
    // keyAvailable and readKey take turns until nothing is left, so the count is the number of
    // keys that were kept.
    while (terminal->keyAvailable()) {
      terminal->readKey();
      ++count;
    }
    side.report("kept " + std::to_string(count));
    side.report("next " + std::to_string(terminal->readKey()));
    return 0;
  });
  ASSERT_EQ(run.nextReport(), "busy");
  run.type(std::string(200, 'a'));
  // Gives all 200 bytes time to reach the terminal before the child starts to count.
  std::this_thread::sleep_for(100ms);
  run.go();
  EXPECT_EQ(run.nextReport(), "kept 64");
  run.type("b");
  // 98 is 'b'. One of the 136 surplus keys still waiting would show as 97.
  EXPECT_EQ(run.nextReport(), "next 98");
  EXPECT_EQ(run.wait(), 0);
}

TEST(TerminalBackendTest, SmallTerminalNoticeFitsTheTerminal) {
  // One column short is already too small, however many rows there are.
  EXPECT_NE(smallTerminalNotice(79, 25).find("KINETOR needs 80x24; this terminal is 79x25"),
            std::string::npos);
  // Too narrow for one line: two lines, each cut to the width.
  const std::string narrow = smallTerminalNotice(20, 5);
  // The first line is exactly 20 characters long and fits whole. The second, "this terminal is
  // 20x5", has 21 and loses its last one, so "20x5" must not appear.
  EXPECT_NE(narrow.find("KINETOR needs 80x24;\x1b[2Hthis terminal is 20"), std::string::npos);
  EXPECT_EQ(narrow.find("20x5"), std::string::npos);
}

// A sanitizer installs its own fault handlers before main; ours hands a fault
// over to it, and it ends the program by abort (abort_on_error=1).
int deathSignalOf(int sig) { return test::kAddressSanitizer && sig == SIGSEGV ? SIGABRT : sig; }

TEST(TerminalBackendTest, SignalsRestoreTheTerminalBeforeTheProgramEnds) {
  // Covers requests to end, a fault, an abort, timers and real-time signals; each gets a fresh
  // terminal and child.
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGXCPU, SIGALRM, SIGUSR1,
                        SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGRTMIN + 3, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(sig));
    PtyRun run(80, 25, showAndEchoKeys);
    // Waits until the backend is open and has painted, so the signal cannot arrive before its
    // handlers are in place.
    ASSERT_EQ(run.nextReport(), "ready");
    ASSERT_TRUE(run.outputContains("HELLO"));
    run.forgetOutput();
    kill(run.pid(), sig);
    const int status = run.wait();
    // The program must die of the signal itself and not exit with a status, so that its parent
    // sees the true cause.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), deathSignalOf(sig));
    EXPECT_TRUE(inOriginalModes(run.modes(), run.originalModes()));
    // Output sent before the child died can still be read from the master; no more can come, so a
    // short wait is enough.
    EXPECT_TRUE(run.outputContains("\x1b[?7h", 100ms));
    EXPECT_TRUE(run.outputContains("\x1b[?25h", 100ms));
  }
}

// A broken pipe and a file-size limit make a write fail instead.
TEST(TerminalBackendTest, PipeAndFileSizeSignalsAreIgnored) {
  for (const int sig : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    PtyRun run(80, 25, showAndEchoKeys);
    ASSERT_EQ(run.nextReport(), "ready");
    kill(run.pid(), sig);
    // The default action of both signals would end the child, so a key answered and a clean exit
    // show that it was not touched.
    pressEnterToEnd(run);
  }
}

// Signal handlers here are plain functions that capture nothing, so the descriptor goes through a
// global. It is set in the child after the fork; the test's own copy stays -1.
int reportFdForHandlers = -1;

// Calls only strlen and write, which may be used in a signal handler; ChildSide::report builds
// strings and may allocate.
void reportFromHandler(const char* text) {
  [[maybe_unused]] ssize_t ignored = write(reportFdForHandlers, text, strlen(text));
}

// Whoever handled a signal before the terminal was opened still gets it,
// after the terminal is restored: a fault the kernel raised at its real
// address, another signal by a call; a handler that returns lets the program
// go on in its own modes.
TEST(TerminalBackendTest, HandlersInstalledBeforeStillGetTheirSignals) {
  PtyRun faulting(80, 25, [](const ChildSide& side) {
    reportFdForHandlers = side.reportFd;
    struct sigaction before {};
    before.sa_flags = SA_SIGINFO;
    before.sa_sigaction = [](int, siginfo_t* info, void*) {
      // A positive si_code means the kernel raised the fault; a signal passed on by kill or raise
      // would have 0 or less, and no fault address.
      reportFromHandler(info->si_code > 0 && info->si_addr == reinterpret_cast<void*>(0x40)
                            ? "fault at 0x40\n"
                            : "fault elsewhere\n");
      // Returning would run the faulting store again, so the handler ends the program, with a
      // status the test can recognise.
      _exit(42);
    };
    sigaction(SIGSEGV, &before, nullptr);
    const terminal::TextScreen screen = helloScreen();
    auto terminal = openShowing(side, screen);
    if (!terminal) return 2;
    side.report("ready");
    side.waitForGo();
    // An address in the first page, which is not mapped. volatile keeps the compiler from dropping
    // the store or reasoning about it.
    volatile std::uintptr_t address = 0x40;
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
  });
  ASSERT_EQ(faulting.nextReport(), "ready");
  faulting.go();
  EXPECT_EQ(faulting.nextReport(), "fault at 0x40");
  const int status = faulting.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_TRUE(inOriginalModes(faulting.modes(), faulting.originalModes()));

  PtyRun chained(80, 25, [](const ChildSide& side) {
    reportFdForHandlers = side.reportFd;
    // Installed before showAndEchoKeys opens the terminal, so the backend finds it there. Unlike
    // the fault handler it returns, and the program has to carry on.
    signal(SIGUSR1, [](int) { reportFromHandler("their handler\n"); });
    return showAndEchoKeys(side);
  });
  ASSERT_EQ(chained.nextReport(), "ready");
  ASSERT_TRUE(chained.outputContains("HELLO"));
  // Start-up output is dropped so that the HELLO looked for below can only be a repaint.
  chained.forgetOutput();
  kill(chained.pid(), SIGUSR1);
  EXPECT_EQ(chained.nextReport(), "their handler");
  EXPECT_TRUE(chained.outputContains("\x1b[?25h"));
  ASSERT_TRUE(chained.outputContains("HELLO")) << "not repainted after their handler returned";
  EXPECT_TRUE(inProgramModes(chained.modes()));
  pressEnterToEnd(chained);
}

// Closing the terminal puts back the dispositions it found, except where
// someone replaced its handler meanwhile.
TEST(TerminalBackendTest, ClosingKeepsAHandlerInstalledAfterOurs) {
  PtyRun run(80, 25, [](const ChildSide& side) {
    // Three cases in one run: SIGUSR2 is ignored before opening, SIGTERM gets a new handler while
    // the terminal is open, and SIGINT is left alone.
    signal(SIGUSR2, SIG_IGN);
    std::string error;
    auto terminal = openTerminal(error);
    if (!terminal) return 2;
    void (*const theirs)(int) = [](int) {};
    signal(SIGTERM, theirs);
    terminal.reset();
    struct sigaction term {}, usr2 {}, intr {};
    // With no new action given, sigaction only reads the present one.
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGUSR2, nullptr, &usr2);
    sigaction(SIGINT, nullptr, &intr);
    // sa_handler may share its storage with sa_sigaction, so for SIGINT the SA_SIGINFO flag must
    // be clear as well before SIG_DFL means the default.
    side.report(std::string("term ") + (term.sa_handler == theirs ? "theirs" : "other") + ", usr2 " +
                (usr2.sa_handler == SIG_IGN ? "ignored" : "other") + ", int " +
                (intr.sa_handler == SIG_DFL && (intr.sa_flags & SA_SIGINFO) == 0 ? "default" : "other"));
    return 0;
  });
  EXPECT_EQ(run.nextReport(), "term theirs, usr2 ignored, int default");
  EXPECT_EQ(run.wait(), 0);
}

TEST(TerminalBackendTest, ClosedTerminalEndsTheProgram) {
  // A hang-up ends it by SIGHUP; with SIGHUP ignored (nohup), the failed read
  // ends it with status 129.
  for (const bool ignoreHangUp : {false, true}) {
    SCOPED_TRACE(ignoreHangUp ? "SIGHUP ignored" : "SIGHUP");
    PtyRun run(80, 25, [ignoreHangUp](const ChildSide& side) {
      // Set before the terminal is opened, as nohup does for the program it starts.
      if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
      return showAndEchoKeys(side);
    });
    ASSERT_EQ(run.nextReport(), "ready");
    ASSERT_TRUE(run.outputContains("HELLO"));
    // The child leads its session, so the kernel sends it SIGHUP. If that is ignored, its wait for
    // a key ends in a failed read instead.
    run.closeMaster();
    const int status = run.wait();
    if (ignoreHangUp) {
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
      EXPECT_EQ(WEXITSTATUS(status), kHangUpExitStatus);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), SIGHUP);
    }
  }
}

// Stopped by Ctrl-Z typed at it, as every full-screen program is, or by the
// signal.
TEST(TerminalBackendTest, StopAndContinueGiveTheTerminalBackAndRepaint) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl-Z" : "SIGTSTP");
    PtyRun run(80, 25, showAndEchoKeys, /*asJob=*/true);
    const std::string job = run.nextReport();
    ASSERT_EQ(job.rfind("job ", 0), 0u) << job;
    // Skips the four characters of "job ": "job 1234" gives 1234.
    const pid_t jobPid = std::stoi(job.substr(4));
    // Lets the destructor kill the job if an assertion ends the test early, even while the job is
    // stopped.
    run.setJob(jobPid);
    ASSERT_EQ(run.nextReport(), "ready");
    ASSERT_TRUE(run.outputContains("HELLO"));
    run.forgetOutput();

    if (typed) {
      // ISIG is off in the program's modes, so the terminal passes Ctrl-Z on as a byte and the
      // backend has to do the stopping itself.
      run.type("\x1a");
    } else {
      kill(jobPid, SIGTSTP);
    }
    ASSERT_EQ(run.nextReport(), "stopped " + std::to_string(SIGTSTP));
    // The session leader does not touch the modes, so the job must have restored them before it
    // stopped.
    EXPECT_TRUE(inOriginalModes(run.modes(), run.originalModes()));
    EXPECT_TRUE(run.outputContains("\x1b[?7h"));
    run.forgetOutput();

    // The leader left the job's group in the foreground, so the job may use the terminal again as
    // soon as it continues.
    kill(jobPid, SIGCONT);
    EXPECT_TRUE(run.outputContains("HELLO")) << "no repaint after SIGCONT";
    EXPECT_TRUE(inProgramModes(run.modes()));
    // Written out in place of pressEnterToEnd, since run.wait() would wait for the leader; the
    // job's own end arrives as the report "exit 0".
    run.type("\r");
    EXPECT_EQ(run.nextReport(), "key 13") << "Ctrl-Z went through as a key";
    EXPECT_EQ(run.nextReport(), "closed");
    run.go();
    EXPECT_EQ(run.nextReport(), "exit 0");
  }
}

// Leading its own session, as under setsid, tmux new-session or ssh host
// cmd, the program has no shell that could continue it: Ctrl-Z, typed about
// every millisecond, does nothing, and the modes read while each is handled never
// show the terminal given back. A stop sent as a signal does nothing either.
TEST(TerminalBackendTest, WithNoJobControlCtrlZLeavesTheTerminalAlone) {
  PtyRun run(80, 25, showAndEchoKeys);
  ASSERT_EQ(run.nextReport(), "ready");
  ASSERT_TRUE(run.outputContains("HELLO"));
  int given = 0;
  for (int i = 0; i < 300; ++i) {
    run.type("\x1a");
    // Read back to back while the key is handled.
    for (int sample = 0; sample < 200; ++sample) given += inProgramModes(run.modes()) ? 0 : 1;
    run.drainOutput();
  }
  kill(run.pid(), SIGTSTP);
  EXPECT_EQ(given, 0) << "samples in the terminal's own modes";
  run.type("x");
  EXPECT_EQ(run.nextReport(), "key 120") << "Ctrl-Z went through as a key";
  EXPECT_TRUE(inProgramModes(run.modes()));
  pressEnterToEnd(run);
}

// Output stopped as ^S stops it (the program is then waiting to write its
// repaint): an ending signal still ends it, its modes given back.
TEST(TerminalBackendTest, EndingSignalsEndItWhileItsOutputIsStopped) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    PtyRun run(80, 25, showAndEchoKeys);
    ASSERT_EQ(run.nextReport(), "ready");
    ASSERT_TRUE(run.outputContains("HELLO"));
    run.type("\x1a\x13");
    run.stopOutput(true);
    run.resize(100, 30);  // a repaint to write
    run.forgetOutput();
    kill(run.pid(), sig);
    const int status = run.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(inOriginalModes(run.modes(), run.originalModes()));
  }
}

TEST(TerminalBackendTest, ChildProgramGetsAPlainTerminalAndTypedKeysAreDropped) {
  PtyRun run(80, 25, [](const ChildSide& side) {
    const terminal::TextScreen screen = helloScreen();
    auto terminal = openShowing(side, screen);
    if (!terminal) return 2;
    const terminal::TextScreen exitText = helloScreen("EXIT TO RETURN");
    // Puts the exit text on the screen with a visible cursor at column 1, row 3, the place from
    // which a child program would go on writing.
    terminal->suspendForChild(displayOf(exitText, terminal::CursorShape::Normal, 1, 3));
    side.report("suspended");
    side.waitForGo();
    terminal->resumeAfterChild();
    terminal->present(displayOf(screen));
    side.report("resumed");
    side.report(std::string("available ") + (terminal->keyAvailable() ? "1" : "0"));
    side.waitForGo();
    return 0;
  });
  ASSERT_EQ(run.nextReport(), "suspended");
  EXPECT_TRUE(inOriginalModes(run.modes(), run.originalModes()));
  ASSERT_TRUE(run.outputContains("EXIT TO RETURN"));
  const std::string handedOver = run.takeOutput();
  // The searches below start at the text, so the cursor movement, visible cursor and autowrap must
  // come after it. Sent earlier, they would not describe the terminal handed over. A movement to
  // row 3 without a column means column 1.
  const std::size_t text = handedOver.find("EXIT TO RETURN");
  EXPECT_NE(handedOver.find("\x1b[3H", text), std::string::npos) << "cursor not where it was put";
  EXPECT_NE(handedOver.find("\x1b[?25h", text), std::string::npos);
  EXPECT_NE(handedOver.find("\x1b[?7h", text), std::string::npos);

  run.type("zz");  // typed for the child, never read by it
  // Time for the two keys to reach the terminal's input, so that resumeAfterChild finds them there
  // to drop.
  std::this_thread::sleep_for(50ms);
  run.go();
  ASSERT_EQ(run.nextReport(), "resumed");
  EXPECT_TRUE(inProgramModes(run.modes()));
  // The child may have written anything, so the screen is cleared and sent whole, not as changes
  // against the last one.
  EXPECT_TRUE(run.outputContains("\x1b[2J"));
  EXPECT_TRUE(run.outputContains("HELLO"));
  EXPECT_EQ(run.nextReport(), "available 0");
  run.go();
  EXPECT_EQ(run.wait(), 0);
}

TEST(TerminalBackendTest, WithoutATerminalThereIsAMessageAndNoScreen) {
  for (const bool stdinIsTerminal : {false, true}) {
    SCOPED_TRACE(stdinIsTerminal ? "stdout is a pipe" : "stdin is /dev/null");
    int out[2];
    int report[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(report), 0);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      prepareChildEnvironment();
      // One end at a time is taken away from the terminal, so each round shows that stdin or
      // stdout alone is enough to refuse.
      if (stdinIsTerminal) {
        dup2(out[1], STDOUT_FILENO);
      } else {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
      }
      std::string error;
      const auto terminal = openTerminal(error);
      // openTerminal has only to fill in the message; it is passed through a pipe of its own so
      // that the stdout pipe shows just what the backend wrote.
      [[maybe_unused]] ssize_t ignored = write(report[1], error.data(), error.size());
      _exit(terminal ? 0 : 1);
    }
    // With the test's copies of the write ends closed, a read after the child's end gives 0 at an
    // empty pipe and does not block.
    close(out[1]);
    close(report[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    char buffer[512];
    const ssize_t length = read(report[0], buffer, sizeof buffer);
    // A failed read returns -1, which is raised to 0 so that the string is empty and the check
    // fails cleanly.
    EXPECT_NE(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(length, 0)))
                  .find("needs a terminal"),
              std::string::npos);
    if (stdinIsTerminal) {
      // 0 is the end of the pipe: the child has exited and had written nothing to its stdout.
      EXPECT_EQ(read(out[0], buffer, sizeof buffer), 0) << "bytes went to the pipe";
    }
    close(out[0]);
    close(report[0]);
    close(master);
  }
}

}  // namespace
}  // namespace kinetor::platform
