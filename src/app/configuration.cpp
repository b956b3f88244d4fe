#include "app/configuration.h"

#include <cstring>

namespace kinetor::app {

std::string_view ToolCommands::command(ExternalTool tool) const {
  const auto& line = lines[static_cast<std::size_t>(tool)];
  return {line.data(), ::strnlen(line.data(), line.size())};
}

std::string configurationName(std::string_view programPath) {
  std::string name(programPath.substr(0, programPath.size() < 3 ? programPath.size() : programPath.size() - 3));
  name += "CFG";
  return name;
}

void readConfiguration(dos::DosServices& dos, std::string_view programPath, ToolCommands& commands) {
  {
    const auto file = dos.openFile(configurationName(programPath), dos::OpenMode::ReadWriteText);
    if (!file) return;
    // A line that is not there leaves its buffer as it was.
    for (auto& line : commands.lines) file->readLine(line.data(), static_cast<int>(line.size()));
  }
  for (auto& line : commands.lines) {
    const std::size_t length = ::strnlen(line.data(), line.size());
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  }
}

}  // namespace kinetor::app
