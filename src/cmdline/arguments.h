// The one argument parser of the batch commands. Each command describes its
// options in a table; parsing (getopt_long's GNU conventions: options among
// the operands, "--name=value" or "--name value", "--" ends the options) and
// the help text both come from that table, so `kinetor help CMD` and
// `kinetor CMD --help` cannot drift apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kinetor::cmdline {

// Exit status of a command-line usage error (BSD's EX_USAGE).
inline constexpr int kExitUsage = 64;

struct Option {
  std::string_view name;   // "lang", given as --lang
  char letter = 0;         // 'o' for -o as well; 0 when there is no short form
  std::string_view value;  // the value's placeholder ("NAME"); empty for a flag
  std::string_view help;   // the help column; a '\n' continues it on a new line
  // The value must be one of the '|'-separated words of `value` ("en|it").
  bool choice = false;
  // For a whole number: its range, which the help shows where it says
  // "{range}" ("1 to 1000") and readNumberOption checks. 0 to 0: none.
  std::uint64_t lowest = 0;
  std::uint64_t highest = 0;
};

struct CommandDescription {
  std::string_view name;      // "compile"
  std::string_view operands;  // the synopsis after the options: "FILE.KXS..."
  std::string_view summary;   // one line for `kinetor help`
  std::string_view about;     // the paragraph under the usage line
  std::span<const Option> options;  // --help is added to every command
  std::string_view epilogue;  // the closing paragraph: exit status and the like
};

class Arguments {
 public:
  bool help = false;
  std::vector<std::string> operands;

  // Whether --name was given at all.
  bool given(std::string_view name) const;
  // The value of the last --name given: a later one overrides.
  std::optional<std::string> value(std::string_view name) const;
  // Every value of --name, in the order given.
  std::vector<std::string> values(std::string_view name) const;

  void add(std::string_view name, std::string value);

 private:
  std::vector<std::pair<std::string_view, std::string>> given_;
};

struct ParsedArguments {
  Arguments arguments;
  std::string error;  // what was wrong, one line; empty when the arguments are sound
};

ParsedArguments parseArguments(const CommandDescription& command, std::span<char* const> args);

// The row of --name in the command's table; null when it has none.
const Option* optionNamed(const CommandDescription& command, std::string_view name);

// The value of --name as a whole number in its row's range, when given:
// nothing and no error when not given, else `error` says what is wrong
// ("--fps wants a whole number from 1 to 1000, not '0'"). A row whose value
// also names words ("fit|N") takes them too: they leave `number` unset and
// a wrong value is told as "--scale takes fit or 1 to 16".
std::optional<std::uint64_t> readNumberOption(const CommandDescription& command, const Arguments& arguments,
                                              std::string_view name, std::string& error);

// The whole help of the command, as both `kinetor help CMD` and
// `kinetor CMD --help` print it.
std::string helpText(const CommandDescription& command);

// "CMD [OPTION]... OPERANDS".
std::string synopsis(const CommandDescription& command);

// "usage: kinetor CMD [OPTION]... OPERANDS".
std::string usageLine(const CommandDescription& command);

// Writes what was wrong and what to type to `err`; returns kExitUsage.
int usageError(std::FILE* err, const CommandDescription& command, std::string_view what);

// The arguments of a command that goes on to run. Nothing when parsing has
// already ended it, with its exit status in `status`: a usage error told on
// `err` (kExitUsage), or --help written to `out` (0).
std::optional<Arguments> argumentsToRun(const CommandDescription& command, std::span<char* const> args, std::FILE* out,
                                        std::FILE* err, int& status);

}  // namespace kinetor::cmdline
