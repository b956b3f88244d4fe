// The work of `kinetor compile` behind its argument parsing: every script
// compiled from within its own directory, a diagnostic for each failure.
#pragma once

#include <cstdio>

#include "cli/compile_options.h"
#include "dos/dos_services.h"

namespace kinetor::cli {

// Compiles options.files in order through `dos` (which has a critical-error
// handler of its own during the call, none after), writing one diagnostic per
// failure to `diagnostics`, and after a sound compile a warning for each later
// screen file whose palette differs from the first one's (the status stays 0). Returns 0
// when all compiled, else the MessageCode of the first that failed. Changes
// the process's current directory.
int compileScripts(const CompileOptions& options, dos::DosServices& dos, std::FILE* diagnostics, bool colour);

}  // namespace kinetor::cli
