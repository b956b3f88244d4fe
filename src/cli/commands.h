// The batch commands, for Makefiles and scripts: each gets the arguments
// after its own name and returns the process's exit status. No terminal.
// Each command's options are the table of its CommandDescription, which main.cpp
// also uses for `kinetor help CMD`.
#pragma once

#include <span>

#include "cli/arguments.h"

namespace kinetor::cli {

extern const CommandDescription kCompileCommand;
extern const CommandDescription kInfoCommand;
extern const CommandDescription kExportCommand;
extern const CommandDescription kImportCommand;

int runCompileCommand(std::span<char* const> args);
int runInfoCommand(std::span<char* const> args);
int runExportCommand(std::span<char* const> args);
int runImportCommand(std::span<char* const> args);

}  // namespace kinetor::cli
