// `kinetor play` where the build has no player (the Windows console build):
// the command and its options are known, so help and usage errors read as
// elsewhere, and running it says plainly that it is not there.
#include <cstdio>

#include "cmdline/arguments.h"
#include "play/play_command.h"

namespace kinetor::play {

int runPlayCommand(std::span<char* const> args) {
  PlayCommandOptions options;
  std::string error;
  if (!parsePlayArguments(args, options, error)) return cmdline::usageError(stderr, kPlayCommand, error);
  if (options.help) {
    std::fputs(cmdline::helpText(kPlayCommand).c_str(), stdout);
    return 0;
  }
  std::fputs("kinetor play: not available in this build; 'kinetor export --gif' makes a GIF to watch\n", stderr);
  return 1;
}

}  // namespace kinetor::play
