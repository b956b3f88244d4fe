// Running a command line on the host for the DOS services' runCommand.
#pragma once

#include <string>
#include <string_view>

namespace kinetor::platform {

// Runs `line` through /bin/sh -c in the current directory and environment and
// waits for it. `hostFileArgument`, when given, is a host file name appended
// to the line after one blank, quoted so that no character in it can be read
// by the shell as syntax. The line "command.com" (any case) starts the user's
// interactive shell ($SHELL, else /bin/sh) instead, with a prompt that shows
// KINETOR waits underneath; where that shell can tell the directory it was
// left in, that directory becomes the current one, as a DOS shell shares it.
// The child runs in a process group of its own, the terminal's foreground
// group while it runs, so Ctrl-C reaches it alone; SIGINT and SIGQUIT are
// ignored here meanwhile, as system(3) does. When /bin/sh says it could not
// run the command (126, 127), its message stays on view until a key.
// 0 when the command ran and ended (its own exit status is not the caller's
// concern), -1 when it could not be started.
int runHostCommand(std::string_view line, const std::string* hostFileArgument);

// `text` as one /bin/sh word, whatever it holds.
std::string shellQuote(std::string_view text);

}  // namespace kinetor::platform
