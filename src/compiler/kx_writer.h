// Writes the KX animation file (kx/kx_format.h) from the CompilerState and
// the screen files.
#pragma once

#include <cstdint>

#include "compiler/compiler.h"
#include "dos/dos_services.h"
#include "core/message_code.h"

namespace kinetor::compiler {

// Encodes state.title in place (it stays encoded) and writes state.outputName
// as a whole new file: 0, or 1 (no screen buffer), 2 (cannot be created),
// 3 (a write fell short), 4 (a screen file cannot be opened, positioned or
// read in full). On every failure the KX file that stood there before is left
// as it was and nothing new stays behind; state.diagnostic says what failed.
MessageCode writeKxFile(CompilerState& state, dos::DosServices& dos);

}  // namespace kinetor::compiler
