/*
 * Writes a batch command's faults and warnings as single lines and tells whether a list holds an
 * error. Lists go through the same two printers as single messages, so both read alike.
 */
#include "cmdline/messages.h"

#include <algorithm>
#include <string>

#include "cmdline/printable.h"

namespace kinetor::cmdline {

// The text too may hold a name ("is the same file as the input X").
void printError(std::FILE* err, std::string_view name, std::string_view text) {
  // The printable copies also give %s the ending NUL a string_view may lack, and show a NUL inside
  // as '?', so it cannot cut the message short.
  std::fprintf(err, "kinetor: %s: %s\n", printableName(name).c_str(), printableName(text).c_str());
}

void printWarning(std::FILE* err, std::string_view name, std::string_view text) {
  std::fprintf(err, "kinetor: %s: warning: %s\n", printableName(name).c_str(), printableName(text).c_str());
}

void printDiagnostics(std::FILE* err, const media::Diagnostics& diagnostics) {
  for (const media::Diagnostic& diagnostic : diagnostics) {
    if (diagnostic.kind == media::Diagnostic::Kind::Warning) {
      printWarning(err, diagnostic.file, diagnostic.text);
    } else {
      printError(err, diagnostic.file, diagnostic.text);
    }
  }
}

bool anyError(const media::Diagnostics& diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const media::Diagnostic& d) { return d.kind == media::Diagnostic::Kind::Error; });
}

}  // namespace kinetor::cmdline
