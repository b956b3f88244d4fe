// Reads a script's four sections (title, format, image list, sequence) into
// the CompilerState, compiling each sequence line as it comes, then has the
// KX file written. compileScript (compiler.h) is its entry.
#pragma once

#include <string_view>

#include "compiler/compiler.h"

namespace kinetor::compiler {

// "LARGE", "MEDIUM", "SMALL" with ASCII letters in either case; nothing else
// is ignored. False when the text is none of them.
bool parseFormat(std::string_view text, kx::ImageFormat& format);

}  // namespace kinetor::compiler
