// Running a command line through the command processor for runCommand.
#pragma once

#include <string>
#include <string_view>

namespace kinetor::platform {

// Runs `line` (code page 437) through COMSPEC /c (cmd.exe when COMSPEC is not
// set) in the current directory and environment, and waits for it and for
// every program it started, so that a GUI editor such as Notepad is waited
// for too. `hostFile`, when given, is appended to the line after one blank,
// quoted so that cmd reads no character of it as syntax. The line
// "command.com" (any case) starts the command processor itself for the user.
// 0 when the command ran, -1 when it could not be started.
int runWin32Command(std::string_view line, const std::wstring* hostFile);

// Runs this program's own file again as `kinetor COMMAND -- HOSTFILE` in the
// console and waits for it. When it ends with a status other than 0, what it
// wrote stays on view until a key is typed. 0 when it ended with 0, 1 when it
// did not, -1 when it could not be started.
int runWin32ProgramAgain(std::string_view command, const std::wstring& hostFile);

// The command line that runWin32Command hands to CreateProcess, for tests.
std::wstring commandProcessorLine(const std::wstring& commandProcessor, std::string_view line,
                                  bool withHostFile);

// The variable the quoted file argument is read from.
inline constexpr wchar_t kFileVariable[] = L"KINETOR_FILE";

}  // namespace kinetor::platform
