// Ctrl-C while a termination watch lives: it only marks the watch pending,
// and the process ends as the default would once the watch goes, not
// before, even when a hold over a part of the job goes first. Each case
// runs in a child process of this suite with a console of its own, as the
// event ends the process that gets it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_file.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

using test::TempDir;

constexpr char kLogVariable[] = "KINETOR_TERMINATION_LOG";

// In the child: the log to write its steps to, else none.
const char* childLog() { return std::getenv(kLogVariable); }

void note(const char* step) { std::ofstream(childLog(), std::ios::app | std::ios::binary) << step << "\n"; }

// A console of the child's own, which takes Ctrl-C (a new process group
// ignores it at first), and the event sent to it.
bool pressCtrlC() {
  FreeConsole();
  if (!AllocConsole()) return false;
  SetConsoleCtrlHandler(nullptr, FALSE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

bool waitForPending(const TerminationWatch& watch) {
  for (int i = 0; i < 500 && !watch.pending(); ++i) Sleep(10);
  return watch.pending();
}

// Runs the case `name` of this suite in a child; its exit code, its log.
struct ChildRun {
  DWORD exitCode = 0;
  std::string log;
};

ChildRun runChild(const std::string& name) {
  ChildRun run;
  TempDir dir;
  const std::string log = (dir / "log").string();
  wchar_t module[MAX_PATH];
  EXPECT_GT(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(module) + L"\" --gtest_filter=Win32TerminationChild." +
                      std::wstring(name.begin(), name.end());
  SetEnvironmentVariableA(kLogVariable, log.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION made{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &made);
  SetEnvironmentVariableA(kLogVariable, nullptr);
  if (!started) {
    ADD_FAILURE() << "cannot start the child: " << win32ErrorText(GetLastError());
    return run;
  }
  const Win32Handle process(made.hProcess);
  CloseHandle(made.hThread);
  if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    ADD_FAILURE() << "the child did not end";
  }
  GetExitCodeProcess(process.get(), &run.exitCode);
  run.log = TempDir::read(dir / "log");
  return run;
}

TEST(Win32TerminationWatch, CtrlCEndsTheProcessOnlyWhenTheWatchGoes) {
  const ChildRun run = runChild("WatchAlone");
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  EXPECT_EQ(run.log, "pending\n");
}

TEST(Win32TerminationWatch, AHoldInsideTheWatchDoesNotEndItEarly) {
  const ChildRun run = runChild("HoldInsideTheWatch");
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  EXPECT_EQ(run.log, "pending\nhold gone\n");
}

// The children's cases: skipped when the suite runs them itself.
TEST(Win32TerminationChild, WatchAlone) {
  if (!childLog()) GTEST_SKIP() << "run by CtrlCEndsTheProcessOnlyWhenTheWatchGoes";
  auto watch = watchTermination();
  if (!pressCtrlC() || !waitForPending(*watch)) return note("no event");
  Sleep(50);  // the default would have ended the process by now
  note("pending");
  watch.reset();
  note("went on");
}

TEST(Win32TerminationChild, HoldInsideTheWatch) {
  if (!childLog()) GTEST_SKIP() << "run by AHoldInsideTheWatchDoesNotEndItEarly";
  auto watch = watchTermination();
  if (!pressCtrlC() || !waitForPending(*watch)) return note("no event");
  note("pending");
  holdTermination().reset();
  note("hold gone");
  watch.reset();
  note("went on");
}

}  // namespace
}  // namespace kinetor::platform
