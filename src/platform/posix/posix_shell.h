// Hosting the user's interactive shell for the DOS line "command.com".
#pragma once

namespace kinetor::platform {

// Starts the user's interactive shell ($SHELL, else /bin/sh) as it would
// start from a terminal, with a prompt that shows KINETOR waits underneath,
// and waits for it as runHostCommand waits for a command. Where that shell
// can tell the directory it was left in, that directory becomes the current
// one, as a DOS shell shares it. 0 when it ran, -1 when it could not start.
int runInteractiveShell();

}  // namespace kinetor::platform
