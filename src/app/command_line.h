// The program's entry: with no arguments the full-screen program, otherwise a
// headless command for batch work.
#pragma once

#include <span>
#include <string_view>

namespace kinetor::app {

// Exit status of a command-line usage error (BSD's EX_USAGE).
inline constexpr int kExitUsage = 64;

int runCommandLine(int argc, char** argv);

// The subcommands; each gets the arguments after its own name.
int runFullScreen(const char* argv0);
int runCompileCommand(std::span<char* const> args);
int runInfoCommand(std::span<char* const> args);
int runExportCommand(std::span<char* const> args);

}  // namespace kinetor::app
