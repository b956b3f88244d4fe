/*
 * Starts a program as the child of a pseudo-terminal and plays the terminal for it: bytes read
 * from the master side go both into a raw log and into a libvterm emulator, and the queries about
 * cells, colours and the cursor look at that emulator. Keys take the opposite path, encoded by
 * libvterm into a pending string which is then written to the master. There is no reader thread:
 * the screen moves on only when a call drains the master, so the queries and waits read pending
 * output before they look. The child's end is recorded once, and from then on its pid is no longer
 * signalled.
 */
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace kinetor::test {

namespace {

using Clock = std::chrono::steady_clock;

// The standard VGA text palette, as a true-colour terminal is sent it.
struct Rgb {
  std::uint8_t red, green, blue;
};
// The position is the PC colour number that matchPalette returns, so the order must stay that of
// the PcColour constants: entry 6, {AA, 55, 00}, is Brown.
constexpr std::array<Rgb, 16> kPcPalette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// ANSI orders red before blue: ANSI 1 is PC 4, ANSI 4 is PC 1, and so on.
constexpr std::array<int, 8> kAnsiToPc{0, 4, 2, 6, 1, 5, 3, 7};

// Encodes one code point in one to four bytes by its size. U+2588 takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x16, 0x80 | 0x08, which gives E2 96 88.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Only an exact match counts; a shade one step off is Unmatched, so a test notices a wrong colour
// instead of getting the nearest one.
int matchPalette(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  for (std::size_t i = 0; i < kPcPalette.size(); ++i) {
    const Rgb& p = kPcPalette[i];
    if (p.red == red && p.green == green && p.blue == blue) return static_cast<int>(i);
  }
  return PcColour::Unmatched;
}

VTermKey vtermKey(Key key) {
  switch (key) {
    case Key::Enter: return VTERM_KEY_ENTER;
    case Key::Esc: return VTERM_KEY_ESCAPE;
    case Key::Tab: return VTERM_KEY_TAB;
    case Key::Backspace: return VTERM_KEY_BACKSPACE;
    case Key::Up: return VTERM_KEY_UP;
    case Key::Down: return VTERM_KEY_DOWN;
    case Key::Left: return VTERM_KEY_LEFT;
    case Key::Right: return VTERM_KEY_RIGHT;
    case Key::Home: return VTERM_KEY_HOME;
    case Key::End: return VTERM_KEY_END;
    case Key::PgUp: return VTERM_KEY_PAGEUP;
    case Key::PgDn: return VTERM_KEY_PAGEDOWN;
    case Key::Insert: return VTERM_KEY_INS;
    case Key::Delete: return VTERM_KEY_DEL;
    // The function keys are counted from F1, so F3 gives 2 + 1 = 3. This needs F1 to F12 to stay
    // consecutive in Key, and a new key of another kind needs its own case above.
    default:
      return static_cast<VTermKey>(VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::F1) + 1));
  }
}

// Environment entries as "NAME=value", in a map so a later setting replaces.
std::map<std::string, std::string> childEnvironment(const PtyOptions& options) {
  std::map<std::string, std::string> env;
  if (options.inheritEnvironment) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view assignment(*entry);
      // Splits at the first '=', so a value may hold more of them: "A=b=c" sets A to "b=c".
      const auto equals = assignment.find('=');
      if (equals == std::string_view::npos) continue;
      env[std::string(assignment.substr(0, equals))] = std::string(assignment.substr(equals + 1));
    }
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "COLORTERM", "TMUX", "ESCDELAY"}) env.erase(name);
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  for (const auto& [name, value] : options.env) env[name] = value;
  // Runs last, so a name given in both `env` and `unset` ends up absent.
  for (const auto& name : options.unset) env.erase(name);
  return env;
}

}  // namespace

// The libvterm terminal and what its callbacks report. The callbacks hold this object's address as
// their user pointer, so it must stay where it was built: hence no copying, and a unique_ptr in
// PtyTerminal.
struct PtyTerminal::Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  bool altScreen = false;
  int bells = 0;
  std::string toProgram;  // key encodings and the terminal's answers to queries

  Emulator(int rows, int columns) {
    vt = vterm_new(rows, columns);
    if (vt == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt, 1);
    // The callback only collects bytes. The caller writes them once libvterm has returned, so no
    // pty I/O happens inside the emulator.
    vterm_output_set_callback(
        vt, [](const char* bytes, std::size_t length, void* user) {
          static_cast<Emulator*>(user)->toProgram.append(bytes, length);
        },
        this);
    screen = vterm_obtain_screen(vt);
    // Static because libvterm keeps the pointer to this table rather than a copy, so the table has
    // to outlive the constructor.
    static const VTermScreenCallbacks callbacks = {
        nullptr,  // damage
        nullptr,  // moverect
        nullptr,  // movecursor
        [](VTermProp prop, VTermValue* value, void* user) {
          auto* self = static_cast<Emulator*>(user);
          if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
          if (prop == VTERM_PROP_ALTSCREEN) self->altScreen = value->boolean != 0;
          return 1;
        },
        [](void* user) {
          ++static_cast<Emulator*>(user)->bells;
          return 1;
        },
        nullptr,  // resize
        nullptr,  // sb_pushline
        nullptr,  // sb_popline
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Without this libvterm keeps no alternate buffer, and altScreen would stay false. The reset
    // follows the callbacks' registration so that the properties it sets are reported too.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  VTermScreenCell cell(int col, int row) const {
    VTermScreenCell result{};
    // From 1-based, column first, to libvterm's 0-based, row first: cell (10, 3) is row 2, column
    // 9.
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &result);
    return result;
  }

  std::optional<CellRgb> rgb(VTermColor colour, bool isForeground) const {
    // The default has to be tested before the conversion, which would turn it into an ordinary RGB
    // value.
    if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return std::nullopt;
    }
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return CellRgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }

  // Gives the colour as a PcColour value. ANSI index 12, bright blue, keeps its bright bit: 12 & 7
  // = 4 maps to PC 1, plus 8 is 9, LightBlue. Indices from 16 up are turned into RGB first, so one
  // that has exactly a PC colour's RGB still gets that number.
  int pcColour(VTermColor colour, bool isForeground) const {
    if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return PcColour::Default;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
      const int index = colour.indexed.idx;
      if (index < 16) return kAnsiToPc[static_cast<std::size_t>(index & 7)] + (index & 8);
      vterm_screen_convert_color_to_rgb(screen, &colour);
    }
    return matchPalette(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  }
};

PtyTerminal::Descriptor::~Descriptor() { reset(-1); }

// Takes ownership of `fd` and closes the descriptor held before; -1 just closes.
void PtyTerminal::Descriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

PtyTerminal::PtyTerminal(std::vector<std::string> argv, PtyOptions options)
    : emulator_(std::make_unique<Emulator>(options.rows, options.columns)),
      columns_(options.columns),
      rows_(options.rows) {
  if (argv.empty()) throw std::invalid_argument("PtyTerminal needs a program");

  // Everything the child needs is built before the fork: after it, the child
  // only changes directory and executes.
  std::vector<char*> args;
  // These pointers lead into the strings of `argv`, which must stay alive and unchanged until the
  // exec.
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  std::vector<std::string> assignments;
  // All the strings are built before a pointer to one is taken: a growing vector moves its
  // strings, and a short string's characters move with it.
  for (const auto& [name, value] : childEnvironment(options)) assignments.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& assignment : assignments) envp.push_back(assignment.data());
  envp.push_back(nullptr);

  // Passed to forkpty so that the program finds the right size at its very first query.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  int master = -1;
  pid_ = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    // _exit leaves without running the test's exit handlers or flushing its copied stdio buffers a
    // second time. A directory that cannot be entered gives 127, the same as a failed exec.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // Only the parent gets here. The master is made non-blocking so that readAvailable can stop when
  // nothing is pending instead of hanging on a quiet program.
  master_.reset(master);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyTerminal::~PtyTerminal() {
  // Once exit_ is set the process has been reaped and its pid may belong to another one, so
  // nothing is killed.
  if (!exit_ && pid_ > 0) {
    // The program leads its own session: its children go with it.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Blocks until the killed process is collected, so no zombie outlives the test.
    reap(true);
  }
}

// --- input

void PtyTerminal::writeToProgram(std::string_view bytes) {
  // A write may take only part of the bytes; the loop goes on with the rest. When the pty is full,
  // the program may itself be blocked on writing, so its output is drained between attempts.
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // The program is not reading; keep draining its output so it can.
      readAvailable();
      // Waits for room for 10 ms at most, then goes round to drain the output again.
      pollfd fd{master_.get(), POLLOUT, 0};
      ::poll(&fd, 1, 10);
    } else {
      return;  // the program has gone
    }
  }
}

void PtyTerminal::send(std::string_view bytes) { writeToProgram(bytes); }

void PtyTerminal::sendKey(Key key) {
  vterm_keyboard_key(emulator_->vt, vtermKey(key), VTERM_MOD_NONE);
  // The exchange empties the pending string as it takes it, so the next key does not send these
  // bytes again.
  writeToProgram(std::exchange(emulator_->toProgram, {}));
}

void PtyTerminal::sendAlt(char letter) {
  vterm_keyboard_unichar(emulator_->vt, static_cast<std::uint8_t>(letter), VTERM_MOD_ALT);
  writeToProgram(std::exchange(emulator_->toProgram, {}));
}

void PtyTerminal::sendCtrl(char letter) {
  vterm_keyboard_unichar(emulator_->vt, static_cast<std::uint8_t>(letter), VTERM_MOD_CTRL);
  writeToProgram(std::exchange(emulator_->toProgram, {}));
}

// --- output

void PtyTerminal::readAvailable() {
  std::array<char, 4096> buffer;
  while (!endOfOutput_) {
    const ssize_t got = ::read(master_.get(), buffer.data(), buffer.size());
    if (got > 0) {
      const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
      // The log keeps the bytes as they came, for mark and outputSince; the emulator gets the same
      // bytes for the screen.
      output_.append(bytes);
      vterm_input_write(emulator_->vt, bytes.data(), bytes.size());
      // Answers to the program's queries (device attributes, cursor position).
      if (!emulator_->toProgram.empty()) writeToProgram(std::exchange(emulator_->toProgram, {}));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && errno == EAGAIN) {
      // Everything sent so far has been read.
      return;
    } else {
      endOfOutput_ = true;  // EIO once every slave descriptor is closed
    }
  }
}

// Reads what is there and polls only if that was nothing, so a wait of 0 never sleeps. Growth of
// the log tells whether something arrived; after the end of output it returns at once, whatever
// the wait.
bool PtyTerminal::pump(std::chrono::milliseconds wait) {
  const std::size_t before = output_.size();
  readAvailable();
  if (output_.size() == before && !endOfOutput_ && wait.count() > 0) {
    pollfd fd{master_.get(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(wait.count())) > 0) readAvailable();
  }
  return output_.size() != before;
}

// The condition is tested before the deadline, so even a timeout of 0 gets one look at the current
// screen.
bool PtyTerminal::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    pump();
    if (condition()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (endOfOutput_) {
      // Nothing more can change the screen, but the condition's own reading
      // may have taken the last bytes after it looked at their rows.
      return condition();
    }
    // Waits in steps of at most 20 ms, so a condition that depends on something other than output,
    // such as a file, is tested again soon.
    pump(std::min(left, 20ms));
  }
}

bool PtyTerminal::waitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return contains(text); }, timeout);
}

bool PtyTerminal::waitForTextGone(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return !contains(text); }, timeout);
}

bool PtyTerminal::waitForStable(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The quiet time counts from the call, not from the last byte before it: a program already
  // silent still takes the full `quiet`, unless its output has ended.
  auto lastByte = Clock::now();
  while (Clock::now() < deadline) {
    if (pump(std::min(quiet, 20ms))) {
      lastByte = Clock::now();
    } else if (Clock::now() - lastByte >= quiet || endOfOutput_) {
      return true;
    }
  }
  return false;
}

// --- the screen

void PtyTerminal::checkCell(int col, int row) const {
  // An off-screen cell would otherwise come back zeroed and read as a blank, letting a test for
  // blanks pass on the wrong place.
  if (col < 1 || col > columns_ || row < 1 || row > rows_) {
    throw std::out_of_range("cell (" + std::to_string(col) + ", " + std::to_string(row) +
                            ") is off the screen");
  }
}

std::u32string PtyTerminal::cellChars(int col, int row) {
  checkCell(col, row);
  readAvailable();
  const VTermScreenCell cell = emulator_->cell(col, row);
  std::u32string chars;
  // The cell right of a double-width glyph holds (uint32_t)-1: nothing of its own.
  for (const std::uint32_t c : cell.chars) {
    if (c == 0 || c == static_cast<std::uint32_t>(-1)) break;
    chars.push_back(static_cast<char32_t>(c));
  }
  // An empty cell becomes a space so that columns line up in a row's text. The right half of a
  // wide glyph stays an empty string, so the glyph is not followed by a false blank.
  if (chars.empty() && cell.chars[0] == 0) chars.push_back(U' ');
  return chars;
}

std::string PtyTerminal::cellText(int col, int row) {
  std::string out;
  for (const char32_t c : cellChars(col, row)) appendUtf8(out, c);
  return out;
}

// `length` counts cells, not bytes, and running past the right edge throws. Each cell reads
// pending output first, so bytes that arrive midway show only in the cells read after them.
std::string PtyTerminal::text(int col, int row, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) out += cellText(c, row);
  return out;
}

std::string PtyTerminal::row(int row) { return text(1, row, columns_); }

std::string PtyTerminal::screenText() {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += row(r) + "\n";
  return out;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool PtyTerminal::contains(std::string_view needle) {
  for (int r = 1; r <= rows_; ++r) {
    if (row(r).find(needle) != std::string::npos) return true;
  }
  return false;
}

// The colour as the cell stores it: unlike foregroundRgb, reverse video does not swap it here, so
// a test checks reverse() separately.
int PtyTerminal::foreground(int col, int row) {
  checkCell(col, row);
  readAvailable();
  return emulator_->pcColour(emulator_->cell(col, row).fg, true);
}

int PtyTerminal::background(int col, int row) {
  checkCell(col, row);
  readAvailable();
  return emulator_->pcColour(emulator_->cell(col, row).bg, false);
}

std::optional<CellRgb> PtyTerminal::foregroundRgb(int col, int row) {
  checkCell(col, row);
  readAvailable();
  const VTermScreenCell cell = emulator_->cell(col, row);
  // The flag follows the colour and not its role: a background shown as foreground must still be
  // compared with the default background.
  return cell.attrs.reverse ? emulator_->rgb(cell.bg, false) : emulator_->rgb(cell.fg, true);
}

std::optional<CellRgb> PtyTerminal::backgroundRgb(int col, int row) {
  checkCell(col, row);
  readAvailable();
  const VTermScreenCell cell = emulator_->cell(col, row);
  return cell.attrs.reverse ? emulator_->rgb(cell.fg, true) : emulator_->rgb(cell.bg, false);
}

bool PtyTerminal::bold(int col, int row) {
  checkCell(col, row);
  readAvailable();
  return emulator_->cell(col, row).attrs.bold != 0;
}

bool PtyTerminal::reverse(int col, int row) {
  checkCell(col, row);
  readAvailable();
  return emulator_->cell(col, row).attrs.reverse != 0;
}

int PtyTerminal::cursorColumn() {
  readAvailable();
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vt), &pos);
  return pos.col + 1;
}

int PtyTerminal::cursorRow() {
  readAvailable();
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vt), &pos);
  return pos.row + 1;
}

bool PtyTerminal::cursorVisible() {
  readAvailable();
  return emulator_->cursorVisible;
}

bool PtyTerminal::altScreen() {
  readAvailable();
  return emulator_->altScreen;
}

int PtyTerminal::bellCount() {
  readAvailable();
  return emulator_->bells;
}

// --- bytes

std::size_t PtyTerminal::mark() {
  readAvailable();
  return output_.size();
}

std::size_t PtyTerminal::bytesSince(std::size_t mark) { return outputSince(mark).size(); }

std::string PtyTerminal::outputSince(std::size_t mark) {
  readAvailable();
  // A mark at or past the end gives an empty string; substr would throw for one past it.
  return mark < output_.size() ? output_.substr(mark) : std::string();
}

// --- the process

void PtyTerminal::resize(int columns, int rows) {
  readAvailable();  // what was sent for the old size lands on the old size
  columns_ = columns;
  rows_ = rows;
  // The emulator changes size before the kernel tells the program, so the redraw that follows
  // lands on the new size.
  vterm_set_size(emulator_->vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ::ioctl(master_.get(), TIOCSWINSZ, &size);
}

bool PtyTerminal::lineMode() {
  termios modes{};
  ::tcgetattr(master_.get(), &modes);
  // Either flag is enough. If the modes cannot be read they stay zero, and the answer is false.
  return (modes.c_lflag & (ICANON | ECHO)) != 0;
}

void PtyTerminal::stopOutput(bool stopped) {
  // As ^S does where flow control is on: the program's writes find no room.
  const int slave = ::open(::ptsname(master_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave is opened for this call alone, with O_NOCTTY so that it cannot become the test's own
  // controlling terminal.
  if (slave < 0) throw std::runtime_error(std::string("open the slave: ") + std::strerror(errno));
  ::tcflow(slave, stopped ? TCOOFF : TCOON);
  ::close(slave);
}

void PtyTerminal::signal(int signalNumber) {
  // Goes to the program alone, not to its process group, and does nothing once it has been reaped.
  if (!exit_ && pid_ > 0) ::kill(pid_, signalNumber);
}

// Collects the exit status if there is one and stores it in exit_. waitpid gives a status only
// once, so later calls return early and the stored one stands.
void PtyTerminal::reap(bool block) {
  if (exit_ || pid_ <= 0) return;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // Without blocking, waitpid returns 0 while the program still runs; exit_ then stays empty.
  if (done != pid_) return;
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  exit_ = result;
}

bool PtyTerminal::running() {
  readAvailable();
  reap(false);
  return !exit_;
}

std::optional<ExitStatus> PtyTerminal::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    readAvailable();
    reap(false);
    if (exit_) {
      // What the program wrote just before it ended is still in the pty.
      while (pump(20ms)) {
      }
      return exit_;
    }
    // Tested after the reap, so a program that has already ended is reported even with a timeout
    // of 0.
    if (Clock::now() >= deadline) return std::nullopt;
    pump(10ms);
    // With the output at its end pump no longer waits, so a poll on no descriptors sleeps 5 ms to
    // keep this loop from spinning.
    if (endOfOutput_) {
      // The slave is closed but the process may not have ended yet.
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 5);
    }
  }
}

std::string keyName(Key key) {
  // Indexed by the enum's value, so the names must keep Key's order: F1 is 14, the fifteenth name.
  static constexpr std::array<std::string_view, 26> kNames{
      "Enter", "Esc",    "Tab",  "Backspace", "Up",    "Down",   "Left", "Right", "Home",
      "End",   "PgUp",   "PgDn", "Insert",    "Delete", "F1",    "F2",   "F3",    "F4",
      "F5",    "F6",     "F7",   "F8",        "F9",    "F10",    "F11",  "F12"};
  return std::string(kNames[static_cast<std::size_t>(key)]);
}

}  // namespace kinetor::test
