#include "platform/win32/console_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace kinetor::platform {
namespace {

// A console shows what it is given through its output code page; a
// command's text is UTF-8. 0: the console's own page is in place.
std::atomic<UINT> savedCodePage{0};
// The console's mode before virtual-terminal sequences were turned on, for
// each stream that had them turned on (Windows 10's console, Windows
// Terminal); older consoles refuse them and show no colour.
struct KeptMode {
  HANDLE console = nullptr;
  DWORD mode = 0;
  bool changed = false;
  bool sequences = false;
};
KeptMode keptModes[2];
HANDLE flusher = nullptr;
std::atomic<bool> flushing{false};

constexpr DWORD kFlushIntervalMs = 30;

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The C library writes an unbuffered stream to a console a byte at a time
// (Wine's does), and a console decodes each write by itself: a letter of two
// bytes would show as two faults. The streams are buffered instead, and this
// thread empties them as often as a terminal's reader would notice.
DWORD WINAPI flushStreams(void*) {
  while (flushing.load()) {
    Sleep(kFlushIntervalMs);
    std::fflush(stdout);
    std::fflush(stderr);
  }
  return 0;
}

// Registered before any other handler, so it runs last: after the handlers
// that keep an event for later have declined it, just before the default
// one ends the process.
BOOL WINAPI finishOnEvent(DWORD) {
  finishConsoleText();
  return FALSE;
}

void buffer(std::FILE* stream) {
  // The bytes go through as they are; the console starts a new line at a
  // line feed by itself.
  _setmode(_fileno(stream), _O_BINARY);
  std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
}

}  // namespace

void takeSequences(KeptMode& kept, DWORD which) {
  kept.console = GetStdHandle(which);
  if (!GetConsoleMode(kept.console, &kept.mode)) return;
  if (kept.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
    kept.sequences = true;
    return;
  }
  kept.changed = kept.sequences = SetConsoleMode(kept.console, kept.mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void finishConsoleText() {
  if (flushing.exchange(false) && flusher != nullptr) WaitForSingleObject(flusher, kFlushIntervalMs * 4);
  std::fflush(stdout);
  std::fflush(stderr);
  if (const UINT codePage = savedCodePage.exchange(0)) SetConsoleOutputCP(codePage);
  for (KeptMode& kept : keptModes) {
    if (kept.changed) SetConsoleMode(kept.console, kept.mode);
    kept.changed = false;
  }
}

bool streamShowsColour(int fd) {
  if (fd != 1 && fd != 2) return false;
  const KeptMode& kept = keptModes[fd - 1];
  DWORD mode = 0;
  return kept.sequences && GetConsoleMode(GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode);
}

void prepareTextOutput() {
  const bool output = isConsole(STD_OUTPUT_HANDLE);
  const bool error = isConsole(STD_ERROR_HANDLE);
  if (!output && !error) return;
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || (codePage != CP_UTF8 && !SetConsoleOutputCP(CP_UTF8))) return;
  if (codePage != CP_UTF8) savedCodePage = codePage;
  if (output) {
    buffer(stdout);
    takeSequences(keptModes[0], STD_OUTPUT_HANDLE);
  }
  if (error) {
    buffer(stderr);
    takeSequences(keptModes[1], STD_ERROR_HANDLE);
  }
  flushing = true;
  flusher = CreateThread(nullptr, 0, flushStreams, nullptr, 0, nullptr);
  SetConsoleCtrlHandler(finishOnEvent, TRUE);
  std::atexit(finishConsoleText);
}

// The wide command line, which holds every name as typed; the narrow argv
// the C library makes of it has passed through the ANSI code page.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) {
    arguments.assign(argv, argv + argc);
    return arguments;
  }
  for (int i = 0; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace kinetor::platform
