#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/posix/host_file.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/raw_terminal.h"
#include "platform/posix/terminal_io.h"
#include "platform/posix/terminal_backend.h"
#include "platform/posix/terminal_capabilities.h"

namespace kinetor::platform {

void prepareProcess() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  // The threads that encode frames share one heap: glibc would give each an
  // arena of its own, 64 MB of address space apiece, which an address-space
  // limit (ulimit -v) counts; the encoders allocate a few blocks a frame.
  mallopt(M_ARENA_MAX, 1);
}

std::string_view textFileLineEnd() { return "\n"; }

bool streamShowsColour(int fd) {
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") return false;
  return ::isatty(fd) == 1;
}

// A terminal shows the bytes in its own encoding, which the user set.
void prepareTextOutput() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

LocaleEncoding localeEncoding() { return localeEncodingForCodeset(environmentCodeset()); }

std::unique_ptr<TerminationHold> holdTermination() {
  // The signals are held for as long as the returned object lives.
  struct Held : TerminationHold {
    TerminationSignalsHeld signals;
  };
  return std::make_unique<Held>();
}

std::unique_ptr<dos::DosServices> makeHostDos() { return std::make_unique<PosixDos>(); }

std::unique_ptr<terminal::ConsoleBackend> openPlatformConsole(std::string& error) {
  return openTerminal(error);
}

std::unique_ptr<dos::DosFile> createHostReplacement(const std::string& path, std::string& error, LinkAtOutput link) {
  const std::filesystem::path target(path);
  std::string directory = target.parent_path().string();
  if (directory.empty()) directory = ".";
  struct stat status;
  const bool exists = ::lstat(path.c_str(), &status) == 0;
  errno = 0;
  if (link == LinkAtOutput::Replace && exists && S_ISLNK(status.st_mode)) {
    // Nothing of the link's target is read or written: the new file takes
    // the link's name when put in place.
    errno = 0;
    auto file = createReplacementIn(std::make_shared<HostContext>(), directory, target.filename().string(), false);
    if (!file) error = errno ? std::strerror(errno) : "cannot be created";
    return file;
  }
  auto file = createReplacementIn(std::make_shared<HostContext>(), directory, target.filename().string(), exists);
  if (!file) error = errno ? std::strerror(errno) : "cannot be created";
  return file;
}

std::optional<FileIdentity> hostFileIdentity(const std::string& hostPath) {
  struct stat status;
  if (::stat(hostPath.c_str(), &status) != 0) return std::nullopt;
  return identityOf(status);
}

std::optional<terminal::WindowSize> standardOutputWindowSize() {
  if (!isatty(STDOUT_FILENO)) return std::nullopt;
  return readWindowSize(STDOUT_FILENO);
}

std::optional<int> standardErrorColumns() {
  if (!isatty(STDERR_FILENO)) return std::nullopt;
  // A terminal that does not say its size is taken as the usual 80 columns.
  const std::optional<terminal::WindowSize> size = readWindowSize(STDERR_FILENO);
  return size ? size->columns : 80;
}

const char* environmentVariable(const char* name) { return std::getenv(name); }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

int usableProcessorCount() {
  // The mask is asked for in growing sizes: a machine may have more
  // processors than a cpu_set_t holds.
  for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    const int status = sched_getaffinity(0, size, set);
    const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (status == 0) return count > 0 ? count : 1;
    if (errno != EINVAL) break;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

std::unique_ptr<terminal::RawTerminal> openPlatformRawTerminal(const terminal::RawTerminalOptions& options,
                                                               std::string& error) {
  return PosixRawTerminal::open(options, error);
}

}  // namespace kinetor::platform
