#include "app/external_programs.h"

namespace kinetor::app {

void ExternalPrograms::readConfiguration(dos::DosServices&, std::string_view) {}

void ExternalPrograms::runDosShell(console::Console&, dos::DosServices&, Session&) {}

void ExternalPrograms::runExternalTool(ExternalTool, std::string_view, console::Console&,
                                       dos::DosServices&, Session&) {}

}  // namespace kinetor::app
