#include "platform/platform.h"
#include "platform/win32/win32_dos.h"

namespace kinetor::platform {

std::unique_ptr<dos::DosServices> makeHostDos() { return std::make_unique<Win32Dos>(); }

std::optional<std::string> enterHostDirectoryOf(const std::string& hostFilePath) {
  return enterWin32DirectoryOf(hostFilePath);
}

std::unique_ptr<terminal::ConsoleBackend> openPlatformConsole(std::string& error) {
  error = "KINETOR: the full-screen program is not in this Windows build yet";
  return nullptr;
}

}  // namespace kinetor::platform
