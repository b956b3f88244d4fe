// The batch commands, for Makefiles and scripts: each gets the arguments
// after its own name and returns the process's exit status. No terminal.
#pragma once

#include <span>

namespace kinetor::cli {

// Exit status of a command-line usage error (BSD's EX_USAGE).
inline constexpr int kExitUsage = 64;

int runCompileCommand(std::span<char* const> args);
int runInfoCommand(std::span<char* const> args);
int runExportCommand(std::span<char* const> args);

}  // namespace kinetor::cli
