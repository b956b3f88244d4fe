// The real program under faults a user's machine produces: the terminal
// resized under every screen, hung up or gone, no terminal at all; signals
// and SIGKILL in the middle of a compile; the directory shown removed;
// names no DOS program ever saw; a directory it may not read.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/main_screen_reader.h"
#include "support/pty_terminal.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

constexpr char kGoodScript[] = "Good one\nLARGE\n.\nE\n.\n";
constexpr char kBadScript[] = "Bad one\nHUGE\n.\nE\n.\n";

using namespace main_screen;

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> result;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    result[name] = entry.is_regular_file() ? TempDir::read(entry.path()) : "<not a file>";
  }
  return result;
}

// A screen file of 64778 bytes whose bytes depend on the seed.
std::string screenFile(int seed) {
  std::string bytes(64778, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>((at * 31 + seed * 101) & 0xFF);
  return bytes;
}

// 150 MB of comment lines before a sound script: a compile that takes a
// good part of a second, long enough to be interrupted.
void writeHugeScript(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  const std::string line = ">" + std::string(62, 'c') + "\n";
  for (int i = 0; i < 16384; ++i) block += line;
  for (int i = 0; i < 150; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out << "Huge\nLARGE\n.\nE\n.\n";
}

class RobustnessEndToEnd : public ::testing::Test {
 protected:
  PtyTerminal start(const fs::path& cwd, std::vector<std::string> argv = {KINETOR_BINARY}) {
    PtyOptions options;
    options.cwd = cwd.string();
    options.env = {{"HOME", dir.path().string()}};
    options.unset = {"KINETOR_AUTHOR"};
    return PtyTerminal(std::move(argv), options);
  }
  PtyTerminal start() { return start(dir.path()); }


  TempDir dir;
};

// Every cell's glyph and colours.
struct Picture {
  std::string text;
  std::vector<std::pair<int, int>> colours;
  bool operator==(const Picture&) const = default;
};

Picture pictureOf(PtyTerminal& term) {
  Picture picture{term.screenText(), {}};
  for (int row = 1; row <= term.rows(); ++row) {
    for (int col = 1; col <= term.columns(); ++col) {
      picture.colours.emplace_back(term.foreground(col, row), term.background(col, row));
    }
  }
  return picture;
}

// ---------------------------------------------------------------- the terminal

TEST_F(RobustnessEndToEnd, ShrunkAndRestoredTerminalShowsEveryScreenWhole) {
  dir.write("BAD.KXS", kBadScript);
  dir.write("GOOD.KXS", kGoodScript);
  struct Screen {
    const char* name;
    std::function<void(PtyTerminal&)> open;   // from the main screen
    const char* shown;                        // the status text that says it is up
    std::function<void(PtyTerminal&)> close;  // back to the main screen
  };
  const Screen screens[] = {
      {"main", [](PtyTerminal&) {}, "F1  Istruzioni", [](PtyTerminal&) {}},
      {"help", [](PtyTerminal& t) { t.sendKey(Key::F1); }, "PREMI UN TASTO", [](PtyTerminal& t) { t.send(" "); }},
      {"quit question", [](PtyTerminal& t) { t.sendKey(Key::Esc); }, "USCIRE ? (S/N)",
       [](PtyTerminal& t) { t.send("n"); }},
      {"report", [](PtyTerminal& t) { t.sendKey(Key::Enter); }, "FORMATO ILLEGALE",
       [](PtyTerminal& t) { t.sendKey(Key::Right); t.sendKey(Key::Left); }},
  };
  auto term = start();
  ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni")) << term.screenText();
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.name);
    screen.open(term);
    ASSERT_TRUE(waitForStatus(term, screen.shown)) << term.screenText();
    term.waitForStable();
    const Picture before = pictureOf(term);

    term.resize(40, 10);
    ASSERT_TRUE(term.waitForText("KINETOR needs 80x24")) << term.screenText();
    term.resize(80, 25);
    ASSERT_TRUE(term.waitForTextGone("KINETOR needs 80x24")) << term.screenText();
    term.waitForStable();
    EXPECT_EQ(pictureOf(term), before) << term.screenText();

    // Resized twice in a row, faster than a repaint, it still comes back.
    term.resize(40, 10);
    term.resize(80, 25);
    term.waitForStable();
    EXPECT_EQ(pictureOf(term), before) << term.screenText();

    // The screen still answers its keys.
    screen.close(term);
    ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni")) << term.screenText();
    EXPECT_TRUE(term.running());
  }
  EXPECT_FALSE(fs::exists(dir / "BAD.KX"));
}

// The pty's master closed under the program: it must end, not spin on a
// terminal that reads nothing and writes nowhere.
TEST(TerminalGoneEndToEnd, ClosedTerminalEndsTheProgramWithoutSpinning) {
  TempDir dir;
  for (const bool ignoreHangUp : {false, true}) {
    SCOPED_TRACE(ignoreHangUp ? "SIGHUP ignored" : "SIGHUP as it comes");
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("HOME", dir.path().c_str(), 1);
      if (ignoreHangUp) ::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
      ::execl(KINETOR_BINARY, KINETOR_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (output.find("Istruzioni") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      output.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_NE(output.find("Istruzioni"), std::string::npos);
    ::close(master);

    int status = 0;
    rusage usage{};
    pid_t done = 0;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while ((done = ::wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "still running 5 s after its terminal went";
    }
    EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) != 0 : WTERMSIG(status) == SIGHUP) << "status " << status;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 1.0) << "CPU seconds used: a busy loop?";
  }
}

TEST_F(RobustnessEndToEnd, HangUpEndsTheProgramAndGivesTheTerminalBack) {
  auto term = start();
  ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni"));
  term.signal(SIGHUP);
  const auto status = term.waitForExit();
  ASSERT_TRUE(status) << "still running after SIGHUP";
  EXPECT_EQ(*status, (ExitStatus{.exited = false, .code = 0, .signal = SIGHUP}));
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
}

// Either side not a terminal: a message on stderr, a failure status and no
// screen drawn into what is there instead.
TEST_F(RobustnessEndToEnd, WithoutATerminalOnEitherSideThereIsAMessageAndNoScreen) {
  struct Case {
    const char* name;
    const char* redirection;
  };
  const Case cases[] = {
      {"stdin from /dev/null", "exec \"$0\" </dev/null"},
      {"stdin from a pipe", "echo q | exec \"$0\""},
      {"stdout to a file", "exec \"$0\" >\"$HOME/out\""},
      {"stdout to a pipe", "exec \"$0\" | cat >\"$HOME/out\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "out");
    auto term = start(dir.path(), {"/bin/sh", "-c", c.redirection, KINETOR_BINARY});
    const auto status = term.waitForExit();
    ASSERT_TRUE(status) << "still running";
    if (std::string(c.redirection).find("| cat") == std::string::npos) {
      EXPECT_TRUE(status->exited);
      EXPECT_NE(status->code, 0);
    }
    EXPECT_TRUE(term.contains("KINETOR needs a terminal")) << term.screenText();
    EXPECT_EQ(term.outputSince(0).find("\x1b["), std::string::npos) << "escape sequences sent";
    EXPECT_EQ(TempDir::read(dir / "out"), "");
  }
}

// ---------------------------------------------------------------- signals during a compile

TEST_F(RobustnessEndToEnd, SignalDuringACompileLeavesTheOldKxAndRestoresTheTerminal) {
  writeHugeScript(dir / "HUGE.KXS");
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    dir.write("HUGE.KX", "the work of yesterday");
    const auto before = snapshot(dir.path());
    auto term = start();
    ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni"));
    ASSERT_TRUE(term.waitUntil([&] { return lit(term, 1); }));
    term.sendKey(Key::Enter);
    std::this_thread::sleep_for(200ms);  // well inside the script's 150 MB
    ASSERT_TRUE(term.running());
    term.signal(sig);
    const auto status = term.waitForExit();
    ASSERT_TRUE(status) << "still running after the signal";
    if (sig != SIGINT) {
      EXPECT_EQ(*status, (ExitStatus{.exited = false, .code = 0, .signal = sig}));
    }
    EXPECT_FALSE(status->exited && status->code == 0) << "the signal was taken for success";
    EXPECT_EQ(snapshot(dir.path()), before) << "the KX file changed or a file was left";
    EXPECT_FALSE(term.altScreen());
    EXPECT_TRUE(term.cursorVisible());
  }
  // Left alone, the same keys do replace the KX file.
  auto term = start();
  ASSERT_TRUE(term.waitUntil([&] { return lit(term, 1); }));
  term.sendKey(Key::Enter);
  EXPECT_TRUE(term.waitUntil([&] { return fs::file_size(dir / "HUGE.KX") == 49; }, 20s));
}

// SIGKILL at random moments of a compile that replaces a 22-screen KX file:
// afterwards the file is whole, the old one or the new one, and nothing
// else is left in the directory once the next compile has run.
TEST(KilledCompileEndToEnd, KxFileIsAlwaysTheOldOrTheNewWhole) {
  TempDir dir;
  std::string images;
  for (int i = 1; i <= 22; ++i) {
    dir.write("s" + std::to_string(i) + ".sci", screenFile(i));
    images += "S" + std::to_string(i) + "\n";
  }
  const auto script = [&](const std::string& title) {
    return title + "\nSMALL\n" + images + ".\n[ 1 2 3 4 5 6 7 8 ]100 D5 E\n.\n";
  };
  const auto compile = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::execl(KINETOR_BINARY, KINETOR_BINARY, "compile", "anim.kxs", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  const auto compileWhole = [&] {
    int status = 0;
    ::waitpid(compile(), &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  dir.write("anim.kxs", script("Old title"));
  ASSERT_TRUE(compileWhole());
  const std::string oldKx = TempDir::read(dir / "anim.kx");
  dir.write("anim.kxs", script("New title"));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(compileWhole());
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string newKx = TempDir::read(dir / "anim.kx");
  ASSERT_NE(oldKx, newKx);
  ASSERT_EQ(oldKx.size(), newKx.size());
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto expectedNames = listing();

  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> delay(0, took.count() * 3 / 2);
  int oldSeen = 0;
  int newSeen = 0;
  for (int round = 0; round < 100; ++round) {
    dir.write("anim.kx", oldKx);
    const pid_t pid = compile();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string kx = TempDir::read(dir / "anim.kx");
    ASSERT_TRUE(kx == oldKx || kx == newKx) << "round " << round << ": a KX file of " << kx.size() << " bytes, "
                                            << "neither the old nor the new one";
    (kx == oldKx ? oldSeen : newSeen)++;
    // A kill between naming the new file and renaming it leaves that name;
    // the next compile clears it, so there is never more than one.
    auto names = listing();
    const auto temporaries = std::erase_if(names, [](const std::string& n) { return n.starts_with(".anim.kx."); });
    ASSERT_LE(temporaries, 1u) << "round " << round;
    ASSERT_EQ(names, expectedNames) << "round " << round << ": a file was left";
  }
  ASSERT_TRUE(compileWhole());
  EXPECT_EQ(listing(), expectedNames) << "an abandoned temporary survived a whole compile";
  std::printf("compile took %lld us; killed before the new file: %d, after: %d\n",
              static_cast<long long>(took.count()), oldSeen, newSeen);
}

// ---------------------------------------------------------------- the directory shown

TEST_F(RobustnessEndToEnd, RemovedCurrentDirectoryLeavesAWayOut) {
  dir.write("OTHER.KXS", kGoodScript);
  dir.write("SUB/INNER.KXS", kGoodScript);
  auto term = start(dir / "SUB");
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "INNER    "; })) << term.screenText();
  ASSERT_EQ(cell(term, 2, 3), "\\..");
  fs::remove_all(dir / "SUB");

  // The script is gone: compiling it says so.
  term.sendKey(Key::Enter);
  ASSERT_TRUE(waitForStatus(term, "FILE NON TROVATO")) << term.screenText();
  EXPECT_FALSE(fs::exists(dir / "SUB"));

  // A drive change lists the removed directory again: no crash, no stale
  // names, and still the way up.
  term.sendKey(Key::F3);
  ASSERT_TRUE(waitForStatus(term, "INSERIRE NUOVO DRIVE")) << term.screenText();
  term.send("C");
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1, 3) == "\\.."; })) << term.screenText();
  EXPECT_TRUE(term.running());
  EXPECT_FALSE(term.contains("INNER"));

  term.sendKey(Key::Enter);
  ASSERT_TRUE(term.waitUntil([&] { return cell(term, 1) == "OTHER    "; })) << term.screenText();
  EXPECT_TRUE(term.running());
  EXPECT_EQ(status(term), "F1  Istruzioni");
}

TEST_F(RobustnessEndToEnd, HostileNamesShowAsAliasesAndCompile) {
  const std::string names[] = {"it's a $HOME; `x`", "new\nline", "bad\xff\xfe\x80", "\x1b[2J"};
  for (const auto& name : names) dir.write(name + ".kxs", kGoodScript);
  const auto before = snapshot(dir.path());
  auto term = start();
  ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni")) << term.screenText();
  term.waitForStable();
  // Four script records of printable 8.3 aliases and the parent record;
  // the rest of the grid is blank.
  std::vector<int> scripts;
  for (int record = 1; record <= 5; ++record) {
    const std::string text = cell(term, record);
    EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << "record " << record;
    for (const char c : text) EXPECT_TRUE(c >= ' ' && c < 0x7F) << "record " << record << ": " << text;
    if (text.front() != '\\') scripts.push_back(record);
  }
  EXPECT_EQ(scripts.size(), 4u);
  EXPECT_EQ(cell(term, 6), "         ");
  EXPECT_FALSE(term.contains("HOME"));

  int at = 1;
  for (const int record : scripts) {
    SCOPED_TRACE(cell(term, record));
    for (; at < record; ++at) term.sendKey(Key::Down);
    ASSERT_TRUE(term.waitUntil([&] { return lit(term, record); }));
    const std::size_t files = snapshot(dir.path()).size();
    term.sendKey(Key::Enter);
    ASSERT_TRUE(term.waitUntil([&] { return snapshot(dir.path()).size() == files + 1; }))
        << "no KX file written\n" << term.screenText();
    ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni")) << term.screenText();
  }
  // Each KX file is named after its script's host file, never its alias.
  const auto after = snapshot(dir.path());
  for (const auto& [host, content] : before) EXPECT_EQ(after.at(host), content);
  for (const auto& name : names) EXPECT_TRUE(after.contains(name + ".kx")) << name;
  EXPECT_EQ(after.size(), before.size() + std::size(names));
}

// Root reads any directory: an ordinary user meets the refusal. The
// listing then holds the way back alone, with no message, and it leads out.
TEST_F(RobustnessEndToEnd, UnreadableDirectoryListsTheWayBackQuietly) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as an ordinary user";
  dir.write("LOCKED/INNER.KXS", kGoodScript);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "LOCKED").c_str(), 0311), 0);
  std::vector<std::string> argv = {KINETOR_BINARY};
  if (::geteuid() == 0) argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  auto term = start(dir / "LOCKED", argv);
  ASSERT_TRUE(waitForStatus(term, "F1  Istruzioni")) << term.screenText();
  term.waitForStable();
  EXPECT_EQ(cell(term, 1, 3), "\\..");
  EXPECT_EQ(cell(term, 2), "         ");
  EXPECT_EQ(term.bellCount(), 0);
  EXPECT_FALSE(term.contains("INNER"));
  ASSERT_TRUE(term.waitUntil([&] { return lit(term, 1); }));
  term.sendKey(Key::Enter);
  EXPECT_TRUE(term.waitUntil([&] { return cell(term, 2, 7) == "\\LOCKED"; })) << term.screenText();
  EXPECT_TRUE(term.running());
}

}  // namespace
}  // namespace kinetor::test
