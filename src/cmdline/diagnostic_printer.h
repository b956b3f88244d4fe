// Compiler-style messages for the scripts `kinetor compile` and `kinetor
// play` compile:
// "FILE:LINE:COLUMN: error: TEXT: DETAIL", then the offending line quoted with
// a caret under the token, so editors and the problem matchers of build tools
// that parse gcc's output can jump to the fault.
#pragma once

#include <string>
#include <string_view>

#include "compiler/compiler.h"
#include "core/message_catalogue.h"

namespace kinetor::cmdline {

// Italian when the locale that sets the messages' language (the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty) starts with "it".
Language languageFromLocale();

// Whether `file` is named as a script: its leaf ends in .KXS in any case and
// has more before it. Its KX file is the name less its last letter: any
// other name would give a KX file named after a part of it (walk into WAL).
bool isScriptName(std::string_view file);

enum class ColourChoice { Auto, Always, Never };

// --color=auto|always|never. Auto: colour only on a terminal that is not
// TERM=dumb, and not when NO_COLOR is set to anything but the empty string
// (no-color.org).
bool wantsColour(ColourChoice choice, int fd);

// The whole message, ending in a line feed. `text` is the catalogue's error
// text; ":LINE" is left out when the diagnostic has no line, ":COLUMN" when it
// has no column, ": DETAIL" when it has no detail, and the quote when it has
// no line text and no column. The file name is shown in printable form.
// A hint the diagnostic carries follows as "FILE:LINE:COLUMN: note: HINT".
std::string formatDiagnostic(std::string_view file, std::string_view text, const compiler::Diagnostic& diagnostic,
                             bool colour);

// "FILE:LINE:COLUMN: warning: TEXT", one line, the place's parts as far as
// the warning has them.
std::string formatWarning(std::string_view file, const compiler::Warning& warning, bool colour);

}  // namespace kinetor::cmdline
