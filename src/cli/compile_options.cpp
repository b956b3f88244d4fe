#include "cli/compile_options.h"

#include <cstdlib>

namespace kinetor::cli {
namespace {

// "--name=value" or "--name value": the value, advancing `index` past it in
// the second form; nothing when `arg` is another option or the value is missing.
std::optional<std::string> optionValue(std::string_view arg, std::string_view name, std::span<char* const> args,
                                       std::size_t& index, std::string& error) {
  if (arg == name) {
    if (index + 1 >= args.size()) {
      error = "option '" + std::string(name) + "' needs a value";
      return std::nullopt;
    }
    return std::string(args[++index]);
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return std::string(arg.substr(name.size() + 1));
  }
  return std::nullopt;
}

}  // namespace

Language languageFromLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return std::string_view(value).starts_with("it") ? Language::Italian : Language::English;
  }
  return Language::English;
}

ParsedCompileArguments parseCompileArguments(std::span<char* const> args, Language defaultLanguage) {
  ParsedCompileArguments parsed;
  CompileOptions& options = parsed.options;
  options.language = defaultLanguage;
  bool optionsEnded = false;
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string_view arg = args[index];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (auto language = optionValue(arg, "--lang", args, index, parsed.error)) {
      if (*language == "en") {
        options.language = Language::English;
      } else if (*language == "it") {
        options.language = Language::Italian;
      } else {
        parsed.error = "--lang takes en or it, not '" + *language + "'";
      }
    } else if (auto author = optionValue(arg, "--author", args, index, parsed.error)) {
      options.author = std::move(*author);
    } else if (parsed.error.empty()) {
      parsed.error = "unknown option '" + std::string(arg) + "'";
    }
    if (!parsed.error.empty()) return parsed;
  }
  if (!options.help && options.files.empty()) parsed.error = "no script to compile";
  return parsed;
}

}  // namespace kinetor::cli
