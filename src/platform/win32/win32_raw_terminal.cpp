// The player's terminal on a Windows console: a screen buffer of its own,
// made active while it plays, so the user's comes back as it was. Where the
// console takes virtual-terminal sequences (Windows 10's console, Windows
// Terminal) the player's bytes go to it as they are; elsewhere the few it
// sends (cursor moves, clearing, colours) are done through the console API
// in the 16 console colours. Keys are read as the full-screen program reads
// them.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_console.h"

extern char** _environ;

namespace kinetor::platform {
namespace {

// Light grey on black, the same state as foreground_ 7 and background_ 0 below.
constexpr WORD kDefaultAttribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// The terminal's colour order (red 1, blue 4) to the console's (blue 1, red 4).
WORD consoleColour(int index) {
  const int low = index & 7;
  // Red and blue trade places, while green and the brightness bit stay: 1 becomes 4, 3 becomes 6,
  // and 12 becomes 9.
  const WORD swapped = static_cast<WORD>(((low & 1) << 2) | (low & 2) | ((low & 4) >> 2));
  return static_cast<WORD>(swapped | (index & 8));
}

// Compares squared distances, which order the same as true ones; on a tie the lower index wins.
// Pure red (255, 0, 0) is 4550 from entry 1 and 13156 from entry 9, so it gives 1. The result is
// in the terminal's order and still has to pass through consoleColour.
int nearestOfSixteen(int red, int green, int blue) {
  static constexpr int kColours[16][3] = {{12, 12, 12},    {197, 15, 31},   {19, 161, 14},  {193, 156, 0},
                                          {0, 55, 218},    {136, 23, 152},  {58, 150, 221}, {204, 204, 204},
                                          {118, 118, 118}, {231, 72, 86},   {22, 198, 12},  {249, 241, 165},
                                          {59, 120, 255},  {180, 0, 158},   {97, 214, 214}, {242, 242, 242}};
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const long d = static_cast<long>(red - kColours[i][0]) * (red - kColours[i][0]) +
                   static_cast<long>(green - kColours[i][1]) * (green - kColours[i][1]) +
                   static_cast<long>(blue - kColours[i][2]) * (blue - kColours[i][2]);
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Set while a player holds the console: the console closing or Ctrl-Break
// gives the user's buffer and modes back before the process ends.
struct Restore {
  HANDLE input = nullptr;
  HANDLE userBuffer = nullptr;
  DWORD inputMode = 0;
};

void giveBack(const Restore& restore) {
  SetConsoleActiveScreenBuffer(restore.userBuffer);
  SetConsoleMode(restore.input, restore.inputMode);
}
// Atomic because Windows runs the control handler on a thread of its own; the exchange there lets
// only one event take the pointer.
std::atomic<Restore*> holding{nullptr};

BOOL WINAPI restoreOnEvent(DWORD event) {
  if (event == CTRL_C_EVENT) return TRUE;  // a key here, read as one
  if (Restore* restore = holding.exchange(nullptr)) giveBack(*restore);
  // FALSE passes the event on to the next handler, and the default one ends the process.
  return FALSE;
}

class Win32RawTerminal final : public terminal::RawTerminal {
 public:
  // Takes over a buffer that is already active and an input mode already changed; `restore` holds
  // what was there before. The pointer is published before the handler is registered, so an event
  // finds something to give back.
  Win32RawTerminal(const Restore& restore, HANDLE buffer, bool sequences)
      : buffer_(buffer), sequences_(sequences), restore_(restore), woken_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    fitBuffer();
    holding = &restore_;
    SetConsoleCtrlHandler(restoreOnEvent, TRUE);
  }

  ~Win32RawTerminal() override {
    // The handler goes first, then the pointer it uses; the user's buffer is shown again before
    // this one is closed.
    SetConsoleCtrlHandler(restoreOnEvent, FALSE);
    holding = nullptr;
    giveBack(restore_);
    CloseHandle(buffer_);
    if (woken_) CloseHandle(woken_);
  }

  // `holding` points into this object and the destructor closes its handles, so a copy would close
  // them twice.
  Win32RawTerminal(const Win32RawTerminal&) = delete;
  Win32RawTerminal& operator=(const Win32RawTerminal&) = delete;

  terminal::WindowSize size() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return {};
    // The window's edges are inclusive: columns 0 to 79 make 80.
    return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1, 0, 0};
  }

  void write(std::string_view bytes) override {
    if (sequences_) {
      const std::wstring text = wideFromUtf8(bytes);
      DWORD written = 0;
      WriteConsoleW(buffer_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      return;
    }
    interpret(bytes);
  }

  terminal::TerminalEvents wait(int timeoutMs) override {
    terminal::TerminalEvents events;
    // Input stands first, so WAIT_OBJECT_0 means there are records to read; a wake or a timeout
    // returns no events. If both are signalled the lower index wins and the wake stays set for the
    // next wait. Without an event only the input is waited for.
    const HANDLE handles[2] = {restore_.input, woken_};
    const DWORD waited = WaitForMultipleObjects(woken_ ? 2 : 1, handles, FALSE,
                                                timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (waited != WAIT_OBJECT_0) return events;
    INPUT_RECORD records[32];
    DWORD got = 0;
    // Takes up to 32 records; those left in the queue keep the handle signalled, so the next wait
    // returns at once.
    if (!ReadConsoleInputW(restore_.input, records, 32, &got)) return events;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        fitBuffer();
        events.redraw = true;
      }
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      if (const auto key = keyCodeOf(record.Event.KeyEvent)) {
        // A held key can arrive as one record with a count: 3 gives three keys, and 0 still gives
        // one.
        for (WORD n = 0; n < std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1); ++n) events.keys.push_back(*key);
      }
    }
    return events;
  }

  void wake() override {
    // The event stays set if no wait is running, so a wake sent early is not lost.
    if (woken_) SetEvent(woken_);
  }

  // The console answers no query the player would read.
  std::string deviceAttributes(int) override { return {}; }
  // Windows has no job control to hand the console to.
  void suspend() override {}
  int colours() const override { return sequences_ ? 1 << 24 : 16; }

 private:
  // The buffer as large as the window, so nothing scrolls.
  void fitBuffer() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
    const COORD window{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                       static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    // The console refuses a buffer smaller than its window, so the window's own size is the least
    // it takes.
    SetConsoleScreenBufferSize(buffer_, window);
  }

  // ESC [ params final, of the kinds the player sends; text between them.
  void interpret(std::string_view bytes) {
    // Nothing is carried over between calls, so a sequence has to arrive whole in one write.
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] != '\x1b') {
        // With no further ESC, find gives npos and the minimum turns it into the end of the bytes.
        const std::size_t end = std::min(bytes.find('\x1b', at), bytes.size());
        text(bytes.substr(at, end - at));
        at = end;
        continue;
      }
      // An ESC that opens no "[" sequence is skipped with the byte after it; `at` may then pass
      // the end, which the loop condition allows for.
      if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
        at += 2;
        continue;
      }
      std::size_t end = at + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      if (end >= bytes.size()) break;
      // ESC [ 2 ; 5 H arrives as parameters "2;5" and final 'H'.
      control(bytes.substr(at + 2, end - at - 2), bytes[end]);
      at = end + 1;
    }
  }

  void text(std::string_view bytes) {
    const std::wstring wide = wideFromUtf8(bytes);
    // control only records colours in attribute_; they reach the console here, before the
    // characters that use them.
    SetConsoleTextAttribute(buffer_, attribute_);
    DWORD written = 0;
    WriteConsoleW(buffer_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }

  void control(std::string_view parameters, char final) {
    // An empty parameter counts as 0: "1;;3" gives 1, 0, 3. The last one has no semicolon after it
    // and is added behind the loop, so there is at least one value even for "".
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (char c : parameters) {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        values.push_back(any ? value : 0);
        value = 0;
        any = false;
      }
    }
    values.push_back(any ? value : 0);
    if (final == 'H') {
      // Positions count from 1 here and from 0 in the console, and a missing or zero one means 1:
      // "5;10" gives row 4, column 9, and an empty string the top left corner.
      const SHORT row = static_cast<SHORT>(std::max(values[0], 1) - 1);
      const SHORT column = static_cast<SHORT>(std::max(values.size() > 1 ? values[1] : 1, 1) - 1);
      SetConsoleCursorPosition(buffer_, COORD{column, row});
    } else if (final == 'J') {
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
      const DWORD cells = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y;
      DWORD done = 0;
      // Characters and attributes are filled separately, so clearing needs both; the blanks take
      // the current colours and the cursor stays where it is.
      FillConsoleOutputCharacterW(buffer_, L' ', cells, COORD{0, 0}, &done);
      FillConsoleOutputAttribute(buffer_, attribute_, cells, COORD{0, 0}, &done);
    } else if (final == 'm') {
      colours(values);
    }
  }

  void colours(const std::vector<int>& values) {
    // Colours are kept as they were sent and reverse as a flag, swapped only when the attribute is
    // built. A foreground set while reverse is on therefore still lands in foreground_.
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int v = values[i];
      int* target = nullptr;
      int index = -1;
      if (v == 0) {
        foreground_ = 7;
        background_ = 0;
        reverse_ = false;
      } else if (v == 7) {
        reverse_ = true;
      } else if (v >= 30 && v <= 37) {
        foreground_ = v - 30;
      } else if (v >= 90 && v <= 97) {
        foreground_ = v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        background_ = v - 40;
      } else if (v >= 100 && v <= 107) {
        background_ = v - 100 + 8;
      } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
        // An extended colour is 38 or 48, then 5 and an index, or 2 and red, green, blue. The
        // index moves past those values so they are not read as codes themselves: in 38;2;255;0;0
        // the last 0 would reset everything.
        target = v == 38 ? &foreground_ : &background_;
        if (values[i + 1] == 5 && i + 2 < values.size()) {
          index = values[i + 2] & 15;
          i += 2;
        } else if (values[i + 1] == 2 && i + 4 < values.size()) {
          index = nearestOfSixteen(values[i + 2], values[i + 3], values[i + 4]);
          i += 4;
        }
      }
      // A form cut short leaves the index at -1 and the colour unchanged.
      if (target && index >= 0) *target = index;
    }
    const int shownForeground = reverse_ ? background_ : foreground_;
    const int shownBackground = reverse_ ? foreground_ : background_;
    // The background takes the four bits above the foreground: 7 on red 1 gives 0x47, and the
    // default colours reversed give 0x70.
    attribute_ = static_cast<WORD>(consoleColour(shownForeground) | (consoleColour(shownBackground) << 4));
  }

  HANDLE buffer_;
  bool sequences_;
  Restore restore_;
  HANDLE woken_;  // auto-reset: set by wake, taken by the wait it ends
  WORD attribute_ = kDefaultAttribute;
  int foreground_ = 7;
  int background_ = 0;
  bool reverse_ = false;
};

}  // namespace

// The user's input mode is read before anything changes it, and it is changed only after the last
// step that can fail, so an error has at most the new buffer to close.
std::unique_ptr<terminal::RawTerminal> openPlatformRawTerminal(const terminal::RawTerminalOptions&,
                                                               std::string& error) {
  Restore restore;
  restore.input = GetStdHandle(STD_INPUT_HANDLE);
  restore.userBuffer = GetStdHandle(STD_OUTPUT_HANDLE);
  // This call fails on a file or a pipe, so it is also the test for a console.
  if (!GetConsoleMode(restore.input, &restore.inputMode)) {
    error = "standard input is not a console";
    return nullptr;
  }
  DWORD outputMode = 0;
  if (!GetConsoleMode(restore.userBuffer, &outputMode)) {
    error = "standard output is not a console";
    return nullptr;
  }
  const HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    error = "cannot make a screen buffer on the console";
    return nullptr;
  }
  DWORD mode = 0;
  GetConsoleMode(buffer, &mode);
  const bool sequences =
      SetConsoleMode(buffer, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  // In the fallback, wrapping is turned off: a character in the last column of the last row would
  // otherwise scroll a buffer that is exactly one window high.
  if (!sequences) SetConsoleMode(buffer, (mode | ENABLE_PROCESSED_OUTPUT) & ~ENABLE_WRAP_AT_EOL_OUTPUT);
  // The size has to be between 1 and 100 even for a hidden cursor, or the call fails.
  CONSOLE_CURSOR_INFO cursor{1, FALSE};
  SetConsoleCursorInfo(buffer, &cursor);
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    CloseHandle(buffer);
    error = "cannot show a screen buffer on the console";
    return nullptr;
  }
  // Keys as keys, Ctrl-C among them; the window's size changes as events.
  SetConsoleMode(restore.input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  // The terminal owns the buffer from here on and gives the console back when it is destroyed.
  return std::make_unique<Win32RawTerminal>(restore, buffer, sequences);
}

std::optional<terminal::WindowSize> standardOutputWindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  return terminal::WindowSize{info.srWindow.Right - info.srWindow.Left + 1,
                              info.srWindow.Bottom - info.srWindow.Top + 1, 0, 0};
}

// This is the C runtime's own array, ended by a null pointer, not a copy; the caller must not free
// it, and a later change to the environment can replace it.
char** processEnvironment() { return _environ; }

}  // namespace kinetor::platform
