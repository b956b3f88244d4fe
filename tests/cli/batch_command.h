// The batch commands that write files, run by name in this process, for the
// tables that try each of them on one kind of output.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/import_command.h"
#include "cli/kx_commands.h"

namespace kinetor::cli {

// compile, export or import with these arguments; nothing for another name.
inline std::optional<int> runWritingCommand(const std::string& command, std::vector<std::string> args) {
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  if (command == "compile") return runCompileCommand(pointers);
  if (command == "export") return exportCommand(pointers, stdout, stderr);
  if (command == "import") return importCommand(pointers, stdout, stderr);
  return std::nullopt;
}

}  // namespace kinetor::cli
