// The batch commands, for Makefiles and scripts: each gets the arguments
// after its own name and returns the process's exit status. No terminal.
// Each command's options are the table of its CommandDescription, which main.cpp
// also uses for `kinetor help CMD`.
#pragma once

#include <span>

#include "cmdline/arguments.h"

namespace kinetor::cli {

extern const cmdline::CommandDescription kCompileCommand;
extern const cmdline::CommandDescription kInfoCommand;
extern const cmdline::CommandDescription kExportCommand;
extern const cmdline::CommandDescription kImportCommand;
extern const cmdline::CommandDescription kWatchCommand;

int runCompileCommand(std::span<char* const> args);
int runInfoCommand(std::span<char* const> args);
int runExportCommand(std::span<char* const> args);
int runImportCommand(std::span<char* const> args);
// Runs until the process is ended by a signal.
int runWatchCommand(std::span<char* const> args);

}  // namespace kinetor::cli
