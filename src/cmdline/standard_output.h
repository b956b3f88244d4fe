// Standard output as a command's result: a write that fails (a full disk, a
// closed descriptor, /dev/full) is an error of the command, never output
// silently missing.
#pragma once

#include <cstdio>

#include "cmdline/arguments.h"

namespace kinetor::cmdline {

// Flushes `out`: false when this or an earlier write to it failed.
bool flushed(std::FILE* out);

// Says on `err` that the output could not be written, and why; returns 1.
int outputFailed(std::FILE* err, const CommandDescription& command);

}  // namespace kinetor::cmdline
