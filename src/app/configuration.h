// The editor and lister command lines, and the configuration file beside the
// program that names them: line 1 the editor, line 2 the lister.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_services.h"

namespace kinetor::app {

enum class ExternalTool : std::uint8_t { Editor = 0, Lister = 1 };

// Each line a zero-terminated text of at most 254 characters in 255 bytes.
inline constexpr std::size_t kToolCommandSize = 255;

struct ToolCommands {
  std::array<std::array<char, kToolCommandSize>, 2> lines{{{'T', 'E', 'D'}, {'L', 'I', 'S', 'T'}}};

  std::string_view command(ExternalTool tool) const;
};

// The program's path less its last three characters, plus "CFG".
std::string configurationName(std::string_view programPath);

// Reads the first two lines of the configuration file into `commands`; a
// file that cannot be opened (missing, read-only) leaves them as they are.
void readConfiguration(dos::DosServices& dos, std::string_view programPath, ToolCommands& commands);

}  // namespace kinetor::app
