// Runs a program on a pseudo-terminal and reads its screen through libvterm,
// so an end-to-end test sees what a user would: glyphs, the 16 PC colours,
// the cursor. Keys are encoded by libvterm in the terminal's current modes
// (cursor keys as ESC [ A or ESC O A after DECCKM), as a real xterm would.
//
//   PtyTerminal term({KINETOR_BINARY}, {.cwd = dir.path(), .env = {{"HOME", home}}});
//   ASSERT_TRUE(term.waitForText("KINETOR"));
//   const auto mark = term.mark();
//   term.sendKey(Key::Down);
//   term.waitForStable();
//   EXPECT_LT(term.bytesSince(mark), 400u);
//   EXPECT_EQ(term.foreground(10, 3), PcColour::Black);
//
// Columns and rows are 1-based, column first, as everywhere in KINETOR.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetor::test {

using namespace std::chrono_literals;

enum class Key {
  Enter, Esc, Tab, Backspace,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// The 16 PC text colours; a cell's colour is reported as one of them when it
// is the ANSI colour or the exact palette RGB of that PC colour.
namespace PcColour {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
                     LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
                     LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
inline constexpr int Default = -1;    // the terminal's default colour (SGR 39 / 49)
inline constexpr int Unmatched = -2;  // a 256-colour index or an RGB off the PC palette
}  // namespace PcColour

// A cell's colour as red, green and blue; none for the terminal's default.
struct CellRgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const CellRgb&) const = default;
};

struct PtyOptions {
  std::string cwd;  // empty: the test's own working directory
  // Set in the child's environment after the defaults (see below).
  std::map<std::string, std::string> env;
  // Removed from the child's environment.
  std::vector<std::string> unset;
  // Start from the test's environment; false starts from an empty one.
  // Either way TERM=xterm-256color and LANG=C.UTF-8 are set, LC_ALL,
  // LC_CTYPE, COLORTERM, TMUX and ESCDELAY removed, before `env` and `unset`
  // apply, so a run does not depend on the shell the tests started from.
  bool inheritEnvironment = true;
  int columns = 80;
  int rows = 25;
};

struct ExitStatus {
  bool exited = false;  // normal exit: `code` holds the status
  int code = 0;
  int signal = 0;       // the signal that ended it, when !exited
  bool operator==(const ExitStatus&) const = default;
};

class PtyTerminal {
 public:
  // argv[0] is searched in PATH when it has no slash. Throws
  // std::runtime_error when the pseudo-terminal cannot be made; a program
  // that cannot be run exits with status 127.
  explicit PtyTerminal(std::vector<std::string> argv, PtyOptions options = {});
  // A program still running gets SIGKILL and is reaped.
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // --- input
  void send(std::string_view bytes);  // raw bytes, as typed
  // A lone Esc is told from the start of a sequence by the pause after it:
  // wait for its effect before sending the next key, or the two may arrive
  // together and read as Alt+key.
  void sendKey(Key key);
  void sendAlt(char letter);  // Alt+letter, as ESC letter
  void sendCtrl(char letter);  // Ctrl+letter, as its control code

  // --- output: each call reads what the program has sent so far first
  // Reads for up to `wait`, returning early once something arrived; false
  // when nothing did.
  bool pump(std::chrono::milliseconds wait = 0ms);
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = 5s);
  bool waitForTextGone(std::string_view text, std::chrono::milliseconds timeout = 5s);
  // True once no byte has arrived for `quiet`; false at the timeout.
  bool waitForStable(std::chrono::milliseconds quiet = 150ms, std::chrono::milliseconds timeout = 5s);
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

  // --- the screen as libvterm holds it
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  std::u32string cellChars(int col, int row);  // the cell's code points; U" " when empty
  std::string cellText(int col, int row);      // the same, UTF-8
  std::string row(int row);                    // all the row's cells, UTF-8, blanks kept
  std::string text(int col, int row, int length);
  std::string screenText();                    // every row, each ended by '\n'
  bool contains(std::string_view text);
  int foreground(int col, int row);  // a PcColour value
  int background(int col, int row);
  // The same as RGB, through the terminal's palette for an indexed colour; a
  // reverse-video cell reports them swapped, as it is seen.
  std::optional<CellRgb> foregroundRgb(int col, int row);
  std::optional<CellRgb> backgroundRgb(int col, int row);
  bool bold(int col, int row);
  bool reverse(int col, int row);
  int cursorColumn();
  int cursorRow();
  bool cursorVisible();
  bool altScreen();
  int bellCount();

  // --- bytes the program sent
  std::size_t mark();  // the count so far, after reading what is pending
  std::size_t bytesSince(std::size_t mark);
  std::string outputSince(std::size_t mark);

  // --- the process
  void resize(int columns, int rows);  // the program gets SIGWINCH
  void signal(int signalNumber);
  // Whether the terminal is in line mode (ICANON or ECHO on), as a shell has it.
  bool lineMode();
  // Stops the program's output or lets it go on, as ^S and ^Q do.
  void stopOutput(bool stopped);
  pid_t pid() const { return pid_; }
  bool running();
  // Keeps reading the program's output (so it never blocks writing) until it
  // ends; nothing at the timeout.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout = 5s);

  struct Emulator;  // libvterm and its callbacks

 private:
  void readAvailable();
  void writeToProgram(std::string_view bytes);
  void reap(bool block);
  void checkCell(int col, int row) const;

  // The pty's master side, closed on destruction.
  class Descriptor {
   public:
    Descriptor() = default;
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd);
    int get() const { return fd_; }

   private:
    int fd_ = -1;
  };

  std::unique_ptr<Emulator> emulator_;
  Descriptor master_;
  bool endOfOutput_ = false;
  pid_t pid_ = -1;
  std::optional<ExitStatus> exit_;
  int columns_;
  int rows_;
  std::string output_;
};

std::string keyName(Key key);  // for test names and messages

}  // namespace kinetor::test
