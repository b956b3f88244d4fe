// The editor and lister command lines, and the configuration file that names
// them: line 1 the editor, line 2 the lister. The file beside the program
// comes first; where there is none, the host's own places are tried in turn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos_services.h"
#include "platform/platform.h"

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

// Reads the first two lines of the first configuration file that exists into
// `commands`: the one beside the program, else the first of `hostPlaces`. A
// file found that cannot be opened as its place asks (read-only for an
// update) leaves the commands as they are; the later places are not tried.
void readConfiguration(dos::DosServices& dos, std::string_view programPath, ToolCommands& commands,
                       std::span<const platform::HostConfigurationPlace> hostPlaces = {});

}  // namespace kinetor::app
