#include "platform/win32/win32_command.h"

#include <windows.h>

#include <vector>

#include "dos/dos_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file.h"

namespace kinetor::platform {
namespace {

constexpr std::string_view kInteractiveShellLine = "command.com";
constexpr DWORD kJobPollMs = 50;

std::wstring commandProcessor() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"COMSPEC", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
  return std::wstring(path, length);
}

// A variable of this process, set while the child is started (which copies
// the environment) and put back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring* value) : name_(name), active_(value != nullptr) {
    if (!active_) return;
    wchar_t old[1];
    hadOld_ = GetEnvironmentVariableW(name, old, 0) > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (hadOld_) {
      std::vector<wchar_t> buffer(GetEnvironmentVariableW(name, nullptr, 0) + 1);
      GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
      old_ = buffer.data();
    }
    SetEnvironmentVariableW(name, value->c_str());
  }
  ~ScopedVariable() {
    if (active_) SetEnvironmentVariableW(name_, hadOld_ ? old_.c_str() : nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  bool active_;
  bool hadOld_ = false;
  std::wstring old_;
};

// Waits until no process of the job runs any more: cmd /c returns at once
// from a GUI program it started, which the user is still working in.
void waitForJob(HANDLE job) {
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) ||
        accounting.ActiveProcesses == 0) {
      return;
    }
    Sleep(kJobPollMs);
  }
}

// Holds a child's last words until a key is typed, as a terminal file manager
// does; the key itself is dropped.
void waitForKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read)) return;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace

int runWin32ProgramAgain(std::string_view command, const std::wstring& hostFile) {
  std::vector<wchar_t> self(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return -1;
    if (length < self.size()) break;
    self.resize(self.size() * 2);
  }
  // No Windows name holds a quote, and a file's name does not end in a
  // backslash: quoted, each is one argument as the C runtime splits them.
  std::wstring line = L"\"" + std::wstring(self.data()) + L"\" " + wideFromDos(command) + L" -- \"" + hostFile + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self.data(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  const Win32Handle processHandle(process.hProcess);
  const Win32Handle thread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  if (status == 0) return 0;
  waitForKey();
  return 1;
}

std::wstring commandProcessorLine(const std::wstring& processor, std::string_view line, bool withHostFile) {
  std::wstring command = L"\"" + processor + L"\"";
  if (dos::equalsIgnoringCase(line, kInteractiveShellLine)) return command;
  // /S: the outer quotes go and everything between them is the command, as
  // written. The file's name comes from a variable inside quotes: cmd
  // expands it once and reads no character of the result as syntax (no
  // Windows name holds a quote), so no name can run a command. /V:OFF keeps
  // "!" literal where delayed expansion is on by default.
  command += L" /v:off /s /c \"" + wideFromDos(line);
  if (withHostFile) command += std::wstring(L" \"%") + kFileVariable + L"%\"";
  command += L"\"";
  return command;
}

int runWin32Command(std::string_view line, const std::wstring* hostFile) {
  std::wstring command = commandProcessorLine(commandProcessor(), line, hostFile != nullptr);
  const bool shell = dos::equalsIgnoringCase(line, kInteractiveShellLine);
  const ScopedVariable file(kFileVariable, hostFile);
  // The tools' processes are waited for as a job; the shell only as itself,
  // so a program the user starts from it in the background does not hold
  // KINETOR.
  Win32Handle job(shell ? nullptr : CreateJobObjectW(nullptr, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, job ? CREATE_SUSPENDED : 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  const Win32Handle processHandle(process.hProcess);
  const Win32Handle thread(process.hThread);
  const bool inJob = job && AssignProcessToJobObject(job.get(), process.hProcess);
  if (job) ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  if (inJob) waitForJob(job.get());
  return 0;
}

}  // namespace kinetor::platform
