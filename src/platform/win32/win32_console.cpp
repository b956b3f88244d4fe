#include "platform/win32/win32_console.h"

#include <algorithm>
#include <atomic>

#include "core/cp437.h"
#include "terminal/small_window.h"

namespace kinetor::platform {
namespace {

using terminal::kColumns;
using terminal::kRows;

constexpr terminal::KeyCode kCtrlC = 3;
constexpr terminal::KeyCode kCtrlBreak = 256;  // ASCII 0, scan code 0, as the BIOS gives it
// The window's size is read at least this often while a key is awaited: a
// window made smaller than its buffer comes with no event.
constexpr DWORD kSizePollMs = 250;
// A caller that polls keyAvailable in a loop would otherwise keep a
// processor busy while it waits.
constexpr DWORD kIdlePollMs = 10;
// Keys kept while the program is busy: a screen's worth, as the terminal keeps.
constexpr std::size_t kTypeAheadKeys = 64;
constexpr DWORD kHiddenCursorSize = 1;

// Ctrl-C and Ctrl-Break are keys. With processed input off Ctrl-C comes as a
// key event; Ctrl-Break, and a Ctrl-C another process sends, come as control
// events, on a thread of the system's: the handler leaves them here for the
// key reader and wakes it.
std::atomic<int> pendingCtrlC{0};
std::atomic<int> pendingCtrlBreak{0};
std::atomic<HANDLE> wakeEvent{nullptr};

BOOL WINAPI onControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT) {
    ++pendingCtrlC;
  } else if (event == CTRL_BREAK_EVENT) {
    ++pendingCtrlBreak;
  } else {
    return FALSE;  // the console closing, a log-off: the default ends the process
  }
  if (const HANDLE wake = wakeEvent.load()) SetEvent(wake);
  return TRUE;
}

int windowColumns(const CONSOLE_SCREEN_BUFFER_INFO& info) { return info.srWindow.Right - info.srWindow.Left + 1; }
int windowRows(const CONSOLE_SCREEN_BUFFER_INFO& info) { return info.srWindow.Bottom - info.srWindow.Top + 1; }

terminal::KeyCode scanKey(const KEY_EVENT_RECORD& key) {
  WORD scan = key.wVirtualScanCode;
  if (scan == 0) scan = static_cast<WORD>(MapVirtualKeyW(key.wVirtualKeyCode, MAPVK_VK_TO_VSC));
  return static_cast<terminal::KeyCode>(256 + (scan & 0xFF));
}

}  // namespace

std::optional<terminal::KeyCode> keyCodeOf(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_CANCEL:  // Ctrl-Break, which comes as its control event too
      return std::nullopt;
    default:
      break;
  }
  const DWORD state = key.dwControlKeyState;
  const bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  const wchar_t character = key.uChar.UnicodeChar;
  // AltGr arrives as right Alt with left Ctrl, and types a character.
  if (alt && !(ctrl && character != 0)) return scanKey(key);
  // ASCII as itself, control codes (Enter, Tab, Ctrl-letters) included; the
  // table maps only printable characters.
  if (character != 0 && character < 0x80) return static_cast<terminal::KeyCode>(character);
  if (character != 0) {
    const auto code = cp437FromUnicode(static_cast<char32_t>(character));
    if (!code) return std::nullopt;
    return *code;
  }
  // Some hosts give these without their character.
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
      return terminal::kKeyEsc;
    case VK_RETURN:
      return terminal::kKeyEnter;
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    default:
      return scanKey(key);
  }
}

std::vector<std::string> smallConsoleNotice(int columns, int rows, int neededRows) {
  return terminal::smallWindowNotice("window", columns, rows, neededRows);
}

std::unique_ptr<Win32Console> Win32Console::open(std::string& error) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  if (!GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode)) {
    error = "KINETOR needs a console: standard input and standard output must both be one";
    return nullptr;
  }
  HANDLE own = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own == INVALID_HANDLE_VALUE) {
    error = "KINETOR: the console gave no screen buffer";
    return nullptr;
  }
  return std::make_unique<Win32Console>(Token{}, input, output, own, inputMode);
}

Win32Console::Win32Console(Token, HANDLE input, HANDLE userBuffer, HANDLE ownBuffer, DWORD inputMode)
    : input_(input), userBuffer_(userBuffer), ownBuffer_(ownBuffer), inputMode_(inputMode) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(userBuffer_, &info)) {
    WORD attribute = 0;
    DWORD read = 0;
    if (ReadConsoleOutputAttribute(userBuffer_, &attribute, 1, info.dwCursorPosition, &read) && read == 1) {
      initialColours_ = static_cast<std::uint8_t>(attribute & 0xFF);
    }
  }
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(userBuffer_, &cursor) && cursor.dwSize > 0) cursorSize_ = cursor.dwSize;
  if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    underWine_ = GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }
  wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
  takeConsole();
  fitOwnBuffer();
  refreshSize();
}

Win32Console::~Win32Console() {
  // The last screen (the exit screen) stays on the user's own console.
  if (kept_.held()) leaveOnUserBuffer(kept_.display());
  SetConsoleActiveScreenBuffer(userBuffer_);
  SetConsoleMode(input_, inputMode_);
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  CloseHandle(ownBuffer_);
  if (const HANDLE wake = wakeEvent.exchange(nullptr)) CloseHandle(wake);
}

// The own buffer active, keys raw: Ctrl-C and Ctrl-Break come as keys, the
// window's size as an event; what was typed before is gone.
void Win32Console::takeConsole() {
  SetConsoleActiveScreenBuffer(ownBuffer_);
  SetConsoleMode(input_, ENABLE_WINDOW_INPUT);
  FlushConsoleInputBuffer(input_);
  pendingCtrlC = 0;
  pendingCtrlBreak = 0;
  keys_.clear();
  refreshSize();
  shownValid_ = false;
  noticeShown_ = false;
}

// 80x25 with the window all of it, as far as the host lets: the buffer must
// hold the window at every step, so first room for both, then the window,
// then the buffer's exact size. A host that keeps its own size (a terminal
// through ConPTY) refuses some of these; the size rules then apply to what
// it has.
void Win32Console::fitOwnBuffer() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(ownBuffer_, &info)) return;
  const COORD roomy{std::max<SHORT>(info.dwSize.X, kColumns), std::max<SHORT>(info.dwSize.Y, kRows)};
  SetConsoleScreenBufferSize(ownBuffer_, roomy);
  SHORT width = kColumns;
  SHORT height = kRows;
  const COORD largest = GetLargestConsoleWindowSize(ownBuffer_);
  if (largest.X > 0) width = std::min(width, largest.X);
  if (largest.Y > 0) height = std::min(height, largest.Y);
  const SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
  SetConsoleWindowInfo(ownBuffer_, TRUE, &window);
  SetConsoleScreenBufferSize(ownBuffer_, COORD{kColumns, kRows});
}

bool Win32Console::refreshSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(ownBuffer_, &info)) return false;
  const int columns = windowColumns(info);
  const int rows = windowRows(info);
  if (columns == columns_ && rows == rows_) return false;
  columns_ = columns;
  rows_ = rows;
  shownValid_ = false;
  noticeShown_ = false;
  return true;
}

// The Linux build's rules: 80x25 and more shows it all, 80x24 the screen
// less a plain row, anything smaller the notice.
std::optional<terminal::ShownRows> Win32Console::shownRows() const {
  return kept_.shownRows(columns_, rows_);
}

void Win32Console::showNotice() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(ownBuffer_, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written = 0;
  FillConsoleOutputCharacterW(ownBuffer_, L' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(ownBuffer_, terminal::kAttrExit, cells, COORD{0, 0}, &written);
  // 80x24 does for a screen whose top or bottom row holds only blanks.
  const bool onlyRowsShort = columns_ >= kColumns && rows_ == kRows - 1;
  const auto lines = smallConsoleNotice(columns_, rows_, onlyRowsShort ? kRows : kRows - 1);
  SHORT row = info.srWindow.Top;
  for (const std::string& line : lines) {
    const std::wstring text(line.begin(), line.end());
    WriteConsoleOutputCharacterW(ownBuffer_, text.c_str(), static_cast<DWORD>(text.size()),
                                 COORD{info.srWindow.Left, row++}, &written);
  }
  const CONSOLE_CURSOR_INFO cursor{kHiddenCursorSize, FALSE};
  SetConsoleCursorInfo(ownBuffer_, &cursor);
  noticeShown_ = true;
  shownValid_ = false;
}

// The screen's rows `rows` on the window's rows from its top: the cells
// through the code page 437 table, the attributes as they are, but for
// those the display gives the console's own colours. With `previous` (what
// the buffer shows now, on the same rows) only the rows that differ.
void Win32Console::writeScreen(HANDLE buffer, const terminal::DisplayState& display, const terminal::ShownRows& rows,
                               const terminal::TextScreen* previous) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
  const int count = rows.last - rows.first + 1;
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(kColumns));
  for (int row = rows.first; row <= rows.last; ++row) {
    const auto bytes = display.screen->bytes.begin() + terminal::TextScreen::offset(1, row);
    if (previous && std::equal(bytes, bytes + 2 * kColumns,
                               previous->bytes.begin() + terminal::TextScreen::offset(1, row))) {
      continue;
    }
    for (int col = 1; col <= kColumns; ++col) {
      CHAR_INFO& cell = cells[static_cast<std::size_t>(col - 1)];
      cell.Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(display.screen->character(col, row)));
      std::uint8_t attribute = display.screen->attribute(col, row);
      if (display.terminalColours && attribute == *display.terminalColours) attribute = initialColours_;
      cell.Attributes = attribute;
    }
    writeRow(buffer, cells, info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row - rows.first));
  }
  const bool visible = display.cursorShape == terminal::CursorShape::Normal;
  const CONSOLE_CURSOR_INFO cursor{visible ? cursorSize_ : kHiddenCursorSize, visible ? TRUE : FALSE};
  SetConsoleCursorInfo(buffer, &cursor);
  const int row = std::clamp(display.cursorRow - rows.first, 0, count - 1);
  const int col = std::clamp(display.cursorColumn, 1, kColumns) - 1;
  SetConsoleCursorPosition(buffer, COORD{static_cast<SHORT>(info.srWindow.Left + col),
                                         static_cast<SHORT>(info.srWindow.Top + row)});
}

// Wine's console on a Unix terminal turns to a light grey foreground with a
// reset of both colours (SGR 0) but sends the background again only when it
// changed, so light grey on blue after yellow on blue would show on the
// terminal's own background. It draws each write as it comes: there every
// run of one attribute is written by itself, and a light grey one on a
// coloured background after a blank in the plain colours, from which Wine
// sends both.
void Win32Console::writeRow(HANDLE buffer, const std::vector<CHAR_INFO>& cells, SHORT left, SHORT top) {
  const auto write = [&](const CHAR_INFO* from, int length, int col) {
    SMALL_RECT region{static_cast<SHORT>(left + col), top, static_cast<SHORT>(left + col + length - 1), top};
    WriteConsoleOutputW(buffer, from, COORD{static_cast<SHORT>(length), 1}, COORD{0, 0}, &region);
  };
  if (!underWine_) {
    write(cells.data(), kColumns, 0);
    return;
  }
  for (int start = 0; start < kColumns;) {
    int end = start + 1;
    while (end < kColumns && cells[end].Attributes == cells[start].Attributes) ++end;
    const WORD attribute = cells[start].Attributes;
    if ((attribute & 0x0F) == 0x07 && (attribute & 0xF0) != 0) {
      const CHAR_INFO plain{{L' '}, terminal::kAttrExit};
      write(&plain, 1, start);
    }
    write(&cells[start], end - start, start);
    start = end;
  }
}

void Win32Console::show() {
  const std::optional<terminal::ShownRows> rows = shownRows();
  if (!rows) {
    if (!noticeShown_) showNotice();
    return;
  }
  noticeShown_ = false;
  if (!kept_.held()) return;
  const terminal::DisplayState& display = kept_.display();
  if (shownValid_ && shownScreen_ == kept_.screen() && shownRows_ == *rows &&
      shownDisplay_.cursorShape == display.cursorShape && shownDisplay_.cursorColumn == display.cursorColumn &&
      shownDisplay_.cursorRow == display.cursorRow && shownDisplay_.terminalColours == display.terminalColours) {
    return;
  }
  const bool sameRows = shownValid_ && shownRows_ == *rows && shownDisplay_.terminalColours == display.terminalColours;
  writeScreen(ownBuffer_, display, *rows, sameRows ? &shownScreen_ : nullptr);
  shownScreen_ = kept_.screen();
  shownDisplay_ = display;
  shownRows_ = *rows;
  shownValid_ = true;
}

// The user's window cleared in its own colours and the display on it, from
// its top, as the size rules give for the window: there a child program goes
// on, and the shell after the program.
void Win32Console::leaveOnUserBuffer(const terminal::DisplayState& display) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (display.screen == nullptr || !GetConsoleScreenBufferInfo(userBuffer_, &info)) return;
  const DWORD width = static_cast<DWORD>(windowColumns(info));
  for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
    DWORD written = 0;
    FillConsoleOutputCharacterW(userBuffer_, L' ', width, COORD{info.srWindow.Left, row}, &written);
    FillConsoleOutputAttribute(userBuffer_, initialColours_, width, COORD{info.srWindow.Left, row}, &written);
  }
  const int rows = windowRows(info);
  const terminal::ShownRows shown =
      terminal::shownRows(display, rows).value_or(terminal::ShownRows{1, std::clamp(rows, 1, kRows)});
  writeScreen(userBuffer_, display, shown, nullptr);
}

void Win32Console::present(const terminal::DisplayState& display) {
  if (!kept_.keep(display)) return;
  show();
}

void Win32Console::takeKey(terminal::KeyCode key) {
  // The user cannot see what a key typed over the size notice would do.
  if (noticeShown_ || keys_.size() >= kTypeAheadKeys) return;
  keys_.push_back(key);
}

void Win32Console::takeControlEvents() {
  for (int n = pendingCtrlC.exchange(0); n > 0; --n) takeKey(kCtrlC);
  for (int n = pendingCtrlBreak.exchange(0); n > 0; --n) takeKey(kCtrlBreak);
}

// Reads what the console has, waiting up to `timeoutMs` for the first of it.
void Win32Console::pump(DWORD timeoutMs) {
  const HANDLE waits[] = {input_, wakeEvent.load()};
  WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, timeoutMs);
  takeControlEvents();
  refreshSize();
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, 32, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        refreshSize();
        continue;
      }
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const auto key = keyCodeOf(record.Event.KeyEvent);
      if (!key) continue;
      for (WORD n = std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1); n > 0; --n) takeKey(*key);
    }
  }
}

terminal::KeyCode Win32Console::readKey() {
  for (;;) {
    show();
    // Keys typed before the window became too small wait until it is not.
    if (fits() && !keys_.empty()) {
      const terminal::KeyCode key = keys_.front();
      keys_.pop_front();
      return key;
    }
    pump(kSizePollMs);
  }
}

bool Win32Console::keyAvailable() {
  show();
  pump(0);
  if (fits() && !keys_.empty()) return true;
  pump(kIdlePollMs);
  show();
  return fits() && !keys_.empty();
}

// Beep plays for as long as it is asked and returns after: the wait between
// startTone and stopTone is the tone.
void Win32Console::startTone(std::uint16_t hertz) { toneHertz_ = hertz; }

void Win32Console::stopTone() { toneHertz_ = 0; }

void Win32Console::waitMs(std::uint16_t milliseconds) {
  // Beep takes 37 Hz to 32767 Hz.
  if (toneHertz_ >= 37 && toneHertz_ <= 32767 && Beep(toneHertz_, milliseconds)) return;
  Sleep(milliseconds);
}

void Win32Console::suspendForChild(const terminal::DisplayState& display) {
  leaveOnUserBuffer(display);
  SetConsoleActiveScreenBuffer(userBuffer_);
  SetConsoleMode(input_, inputMode_);
}

void Win32Console::resumeAfterChild() { takeConsole(); }

}  // namespace kinetor::platform
