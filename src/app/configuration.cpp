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

namespace {

// A line that is not there leaves its buffer as it was.
void readLines(dos::DosFile& file, ToolCommands& commands) {
  for (auto& line : commands.lines) file.readLine(line.data(), static_cast<int>(line.size()));
}

// The file beside the program: true when it is there, read or not.
bool readBesideProgram(dos::DosServices& dos, std::string_view programPath, ToolCommands& commands) {
  const std::string name = configurationName(programPath);
  if (const auto file = dos.openFile(name, dos::OpenMode::ReadWriteText)) {
    readLines(*file, commands);
    return true;
  }
  // Not opened: read-only (the defaults, as under DOS) or not there at all;
  // something that is not a regular file counts as nothing there.
  if (dos.lastFileFault() == dos::FileFault::NotRegularFile) return false;
  dos::FoundEntry entry;
  return dos.findFirstEntry(name, dos::kAttrHidden | dos::kAttrSystem, entry) == 0;
}

}  // namespace

void readConfiguration(dos::DosServices& dos, std::string_view programPath, ToolCommands& commands,
                       std::span<const platform::HostConfigurationPlace> hostPlaces) {
  if (!readBesideProgram(dos, programPath, commands)) {
    for (const platform::HostConfigurationPlace& place : hostPlaces) {
      const platform::HostTextFile found = platform::openHostTextFile(place.hostPath, place.forUpdate);
      if (found.file) readLines(*found.file, commands);
      if (found.exists) break;
    }
  }
  for (auto& line : commands.lines) {
    const std::size_t length = ::strnlen(line.data(), line.size());
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  }
}

}  // namespace kinetor::app
