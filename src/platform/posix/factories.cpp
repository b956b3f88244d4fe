#include <signal.h>

#include "platform/platform.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/terminal_backend.h"

namespace kinetor::platform {

void prepareProcess() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

std::unique_ptr<dos::DosServices> makeHostDos() { return std::make_unique<PosixDos>(); }

std::unique_ptr<terminal::ConsoleBackend> openPlatformConsole(std::string& error) {
  return openTerminal(error);
}

}  // namespace kinetor::platform
