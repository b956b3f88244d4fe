// A warning `kinetor compile` adds after a sound compile: a KX file holds the
// first screen file's palette only, so a later screen file drawn with another
// palette shows in wrong colours. Reading those palettes changes neither the
// compile's result nor a byte of the KX file.
#pragma once

#include <vector>

#include "compiler/compiler.h"
#include "dos/dos_services.h"

namespace kinetor::cli {

// The indices in state.imageNames (from 1) of the screen files whose palette
// differs from the first one's; a file that cannot be read is left out (the
// compile has read it already).
std::vector<int> screensWithOtherPalettes(const compiler::CompilerState& state, dos::DosServices& dos);

}  // namespace kinetor::cli
