// Compiler-style messages for `kinetor compile`: "FILE:LINE: TEXT: DETAIL",
// then the offending line quoted with a caret under the token, so editors and
// build tools that parse gcc's output can jump to the fault.
#pragma once

#include <string>
#include <string_view>

#include "compiler/compiler.h"

namespace kinetor::cli {

// Colour on stderr only for a terminal, and not when NO_COLOR is set to
// anything but the empty string (no-color.org).
bool stderrWantsColour();

// The whole message, ending in a line feed. `text` is the catalogue's error
// text; ":LINE" is left out when the diagnostic has no line, ": DETAIL" when
// it has no detail, and the quote when it has no line text and no column.
std::string formatDiagnostic(std::string_view file, std::string_view text, const compiler::Diagnostic& diagnostic,
                             bool colour);

}  // namespace kinetor::cli
