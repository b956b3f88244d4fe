#include <windows.h>
#include <io.h>

#include <atomic>
#include <bit>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/win32/console_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_dos.h"
#include "platform/win32/win32_file.h"

namespace kinetor::platform {
namespace {

constexpr DWORD kNoEvent = 0xFFFFFFFF;

std::optional<std::wstring> folderOf(const wchar_t* variable) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::wstring(path, length);
}

}  // namespace

// Nothing process-wide: the services set the error mode they rely on.
void prepareProcess() {}

// The variables' bytes are in the ANSI code page, whose letters Windows-1252
// shares with ISO 8859-1 where it is not UTF-8 or ISO 8859-15.
LocaleEncoding localeEncoding() {
  switch (GetACP()) {
    case CP_UTF8:
      return LocaleEncoding::Utf8;
    case 28605:
      return LocaleEncoding::Latin9;
    default:
      return LocaleEncoding::Latin1;
  }
}

namespace {

// Ctrl-C, Ctrl-Break and the console closing, held back while a hold or a
// watch lives and acted on, as their default would, when the last one goes.
std::atomic<int> keepers{0};
std::atomic<DWORD> heldEvent{kNoEvent};

BOOL WINAPI keepControlEvent(DWORD event) {
  if (keepers.load() == 0) return FALSE;  // the default: the process ends
  DWORD none = kNoEvent;
  heldEvent.compare_exchange_strong(none, event);
  // The console closing (the user logging off, the machine shutting down)
  // ends the process once its handlers return: this thread waits for the
  // program to finish its step and exit itself.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

void keep() {
  if (keepers.fetch_add(1) == 0) SetConsoleCtrlHandler(keepControlEvent, TRUE);
}

void release() {
  if (keepers.fetch_sub(1) != 1) return;
  SetConsoleCtrlHandler(keepControlEvent, FALSE);
  if (heldEvent.exchange(kNoEvent) != kNoEvent) {
    finishConsoleText();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
}

class ControlEventsHeld : public TerminationHold {
 public:
  ControlEventsHeld() { keep(); }
  ~ControlEventsHeld() override { release(); }
  ControlEventsHeld(const ControlEventsHeld&) = delete;
  ControlEventsHeld& operator=(const ControlEventsHeld&) = delete;
};

class ControlEventsWatch : public TerminationWatch {
 public:
  ControlEventsWatch() { keep(); }
  ~ControlEventsWatch() override { release(); }
  ControlEventsWatch(const ControlEventsWatch&) = delete;
  ControlEventsWatch& operator=(const ControlEventsWatch&) = delete;

  bool pending() const override { return heldEvent.load() != kNoEvent; }
};

}  // namespace

std::unique_ptr<TerminationHold> holdTermination() { return std::make_unique<ControlEventsHeld>(); }

std::unique_ptr<TerminationWatch> watchTermination() { return std::make_unique<ControlEventsWatch>(); }

std::string_view textFileLineEnd() { return "\r\n"; }

std::unique_ptr<dos::DosServices> makeHostDos() { return std::make_unique<Win32Dos>(); }

// The user's own file in the roaming application data, which follows the
// user; then the machine's, which users cannot write.
std::vector<HostConfigurationPlace> hostConfigurationPlaces() {
  std::vector<HostConfigurationPlace> places;
  if (const auto user = folderOf(L"APPDATA")) places.push_back({utf8FromWide(*user) + "\\KINETOR\\KINETOR.CFG", true});
  if (const auto machine = folderOf(L"ProgramData")) {
    places.push_back({utf8FromWide(*machine) + "\\KINETOR\\KINETOR.CFG", false});
  }
  return places;
}

HostTextFile openHostTextFile(const std::string& hostPath, bool forUpdate) {
  HostTextFile result;
  const std::wstring path = wideFromUtf8(hostPath);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    result.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return result;
  }
  // What is not a regular file is no configuration file: as none there.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return result;
  result.exists = true;
  if (forUpdate && (attributes & FILE_ATTRIBUTE_READONLY)) return result;
  Win32Handle handle(CreateFileW(path.c_str(), GENERIC_READ | (forUpdate ? GENERIC_WRITE : 0), FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle || GetFileType(handle.get()) != FILE_TYPE_DISK) return result;
  result.file = std::make_unique<Win32File>(std::make_shared<Win32Context>(), std::move(handle),
                                            driveOfPath(path), true);
  return result;
}

std::unique_ptr<dos::DosFile> createHostReplacement(const std::string& path, std::string& error, LinkAtOutput) {
  auto file = createWin32Replacement(std::make_shared<Win32Context>(), wideFromUtf8(path));
  if (!file) error = win32ErrorText(GetLastError());
  return file;
}

// Windows finds a name in any letter case, and its alias, itself.
std::string findInputFile(const std::string& hostPath) { return hostPath; }

std::optional<FileIdentity> hostFileIdentity(const std::string& hostPath) {
  return identityOfPath(wideFromUtf8(hostPath));
}

std::unique_ptr<terminal::ConsoleBackend> openPlatformConsole(std::string& error) {
  return Win32Console::open(error);
}

std::optional<int> standardErrorColumns() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Only a console has a mode; a pipe or a file has none.
  if (handle == INVALID_HANDLE_VALUE || !handle || !GetConsoleMode(handle, &mode)) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return 80;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

const char* environmentVariable(const char* name) { return std::getenv(name); }

bool isTerminal(int fd) { return _isatty(fd) != 0; }

int usableProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return std::popcount(static_cast<std::uint64_t>(process));
}

}  // namespace kinetor::platform
