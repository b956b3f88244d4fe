// `kinetor export`: the screens of a KX file or a screen file as PNGs, and
// on request the palette as a GIMP palette and a script with screen files
// that compile into the same KX file again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kinetor::cli {

struct ExportOptions {
  std::filesystem::path input;
  std::filesystem::path directory;
  bool script = false;
  bool palette = false;
};

// A name ending in .SCI (any case) is a screen file; anything else is read
// as a KX file.
bool isScreenFileName(const std::filesystem::path& path);

// The stem of the files written for `input`: its own, or "stdin" for '-'.
std::string outputStem(const std::filesystem::path& input);

// An upper-case DOS name of at most `length` characters made from a host
// file's stem: characters DOS does not allow in names become "_".
std::string dosBaseName(std::string_view stem, std::size_t length);

// Empty when `directory` is one, or has been made (one level only); else why
// not.
std::string makeExportDirectory(const std::filesystem::path& directory);

// 0 when everything asked for was written; 1 after a one-line error on
// `err` (bad input, an unwritable directory, a file that would be lost) or
// when the script written cannot make the same file again (said on `err`).
// Each output is written beside its place and put there only once all are
// whole. A null `out` (--quiet) says nothing of what was written.
int exportFile(const ExportOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kinetor::cli
