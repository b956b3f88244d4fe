// The screens of a KX file or a screen file as PNGs, and on request the
// palette as a GIMP palette and a script with screen files that compile
// into the same KX file again.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "media/diagnostic.h"

namespace kinetor::media {

struct ExportOptions {
  std::filesystem::path input;
  std::filesystem::path directory;
  bool script = false;
  bool palette = false;
};

// A name ending in .SCI (any case) is a screen file; anything else is read
// as a KX file.
bool isScreenFileName(const std::filesystem::path& path);

// A name ending in .KX (any case): what compile -o writes.
bool isKxFileName(const std::filesystem::path& path);

// The stem of the files written for `input`: its own, or "stdin" for '-'.
std::string outputStem(const std::filesystem::path& input);

// An upper-case DOS name of at most `length` characters made from a host
// file's stem: characters DOS does not allow in names become "_".
std::string dosBaseName(std::string_view stem, std::size_t length);

// Empty when `directory` is one, or has been made (one level only); else why
// not.
std::string makeExportDirectory(const std::filesystem::path& directory);

struct ExportResult {
  // The faults met (bad input, an unwritable directory, a file that would be
  // lost, no palette to write), in order.
  Diagnostics diagnostics;
  // Every output is written beside its place and put there only once all are
  // whole: true when they are, and then `names` says what was written
  // ("A-01.png to A-03.png", "A.gpl", ...); when not, nothing was.
  bool written = false;
  std::vector<std::string> names;
  // About the script written: what compile needs to make the same file, and
  // each reason it cannot (an error: the script does not do its job).
  Diagnostics scriptDiagnostics;
};

ExportResult exportFile(const ExportOptions& options);

}  // namespace kinetor::media
