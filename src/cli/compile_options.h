// The arguments of `kinetor compile`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/diagnostic_printer.h"
#include "core/message_catalogue.h"

namespace kinetor::cli {

using cmdline::ColourChoice;
using cmdline::formatDiagnostic;
using cmdline::formatWarning;
using cmdline::isScriptName;
using cmdline::languageFromLocale;
using cmdline::wantsColour;

struct CompileOptions {
  Language language = Language::English;
  std::optional<std::string> author;  // --author, as given
  ColourChoice colour = ColourChoice::Auto;
  std::optional<std::string> output;        // -o, for one script
  std::optional<std::string> dependencies;  // --deps
  bool warningsAreErrors = false;           // --werror
  std::vector<std::string> files;
  bool help = false;
};

// A script that compiled with warnings under --werror; 1 to 14 are the
// message codes, 64 a usage error.
inline constexpr int kWarningsAreErrorsStatus = 65;

struct ParsedCompileArguments {
  CompileOptions options;
  std::string error;  // a one-line usage error; empty when the arguments are sound
};

// `defaultLanguage` applies unless --lang is given.
ParsedCompileArguments parseCompileArguments(std::span<char* const> args, Language defaultLanguage);

}  // namespace kinetor::cli
