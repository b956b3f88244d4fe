// The programs KINETOR hands work to: the DOS shell (F10), the lister (F5),
// the editor (F6, F7) and its own player (F9), with the configuration file
// that names the editor and the lister.
// The main loop calls them through this seam and redraws its screen after
// each; tests of the loop override them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/configuration.h"
#include "terminal/console.h"
#include "core/message_catalogue.h"
#include "dos/dos_services.h"
#include "platform/platform.h"

namespace kinetor::app {

// The shell needs this much free memory to start.
inline constexpr std::uint32_t kShellMemory = 10000;
// The line buffer of one editor or lister run: command, blank and name.
inline constexpr std::size_t kToolLineSize = 256;

class ExternalPrograms {
 public:
  // `hostPlaces`: where the configuration is looked for when there is none
  // beside the program.
  explicit ExternalPrograms(std::vector<platform::HostConfigurationPlace> hostPlaces = {})
      : hostPlaces_(std::move(hostPlaces)) {}
  virtual ~ExternalPrograms() = default;

  // Once at start-up, with the program's own path: reads the tool command lines.
  virtual void readConfiguration(dos::DosServices& dos, std::string_view programPath);
  // A shell that cannot start leaves its MessageCode in session.pendingMessage.
  virtual void runDosShell(terminal::Console& console, dos::DosServices& dos, Session& session);
  // `selectedName` is empty for a new script.
  virtual void runExternalTool(ExternalTool tool, std::string_view selectedName,
                               terminal::Console& console, dos::DosServices& dos);

  // The player on the KX file `kxName` (a DOS name), full-screen until the
  // user leaves it; the terminal is handed over as to the other programs.
  virtual void runPlayer(std::string_view kxName, terminal::Console& console, dos::DosServices& dos);

  const ToolCommands& toolCommands() const { return toolCommands_; }

 private:
  std::vector<platform::HostConfigurationPlace> hostPlaces_;
  ToolCommands toolCommands_;
};

}  // namespace kinetor::app
