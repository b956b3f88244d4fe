// The one form of a batch command's faults and warnings on standard error:
// "kinetor: NAME: TEXT" and "kinetor: NAME: warning: TEXT", the name in
// printable form.
#pragma once

#include <cstdio>
#include <string_view>

#include "media/diagnostic.h"

namespace kinetor::cmdline {

void printError(std::FILE* err, std::string_view name, std::string_view text);
void printWarning(std::FILE* err, std::string_view name, std::string_view text);

void printDiagnostics(std::FILE* err, const media::Diagnostics& diagnostics);

// Whether any of them is an error, which makes the command fail.
bool anyError(const media::Diagnostics& diagnostics);

}  // namespace kinetor::cmdline
