// The batch commands, for Makefiles and scripts: each gets the arguments
// after its own name and returns the process's exit status. No terminal.
// Each command's options are the table of its CommandSpec, which main.cpp
// also uses for `kinetor help CMD`.
#pragma once

#include <span>

#include "cli/arguments.h"

namespace kinetor::cli {

extern const CommandSpec kCompileCommand;
extern const CommandSpec kInfoCommand;
extern const CommandSpec kExportCommand;
extern const CommandSpec kImportCommand;

int runCompileCommand(std::span<char* const> args);
int runInfoCommand(std::span<char* const> args);
int runExportCommand(std::span<char* const> args);
int runImportCommand(std::span<char* const> args);

}  // namespace kinetor::cli
