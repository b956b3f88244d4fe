/*
 * Turns a command's option table into input for getopt_long, runs the parse, and renders help and
 * usage text from the same rows. parseArguments numbers the rows by their place in the allOptions
 * list, and that number carries each option through getopt_long and back to its row. Values are
 * kept as strings and checked there just against choice words; a number is checked later, when a
 * command calls readNumberOption. Faults come back as text for the caller to print, which
 * argumentsToRun does along with --help. getopt_long keeps its state in process-wide globals, so
 * two parses must not run at once.
 */
#include "cmdline/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>

#include "cmdline/printable.h"

namespace kinetor::cmdline {
namespace {

// getopt_long's code for the option at index i of the table; the letters
// keep their own codes, below this.
constexpr int kLongCode = 256;

constexpr Option kHelpOption{"help", 'h', "", "show this help"};

// Splits at each '|': "en|it" gives "en", then "it" once no bar is left. An empty value still
// yields one empty word. The views point into the option's own text.
std::vector<std::string_view> choicesOf(const Option& option) {
  std::vector<std::string_view> words;
  std::string_view rest = option.value;
  while (true) {
    const std::size_t bar = rest.find('|');
    words.push_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) return words;
    rest.remove_prefix(bar + 1);
  }
}

// "en or it", "auto, always or never".
std::string listOf(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

std::string spelling(const Option& option) { return "--" + std::string(option.name); }

// "1 to 1000".
std::string rangeOf(const Option& option) {
  return std::to_string(option.lowest) + " to " + std::to_string(option.highest);
}

// The words a row's value names beside its placeholder: "fit" of "fit|N".
std::vector<std::string_view> wordsBesideNumber(const Option& option) {
  std::vector<std::string_view> words;
  for (std::string_view word : choicesOf(option)) {
    // A lowercase letter is what marks a literal word, so "fit|N" keeps "fit" and drops "N". A
    // placeholder must therefore be written without lowercase letters, or it would be accepted as
    // a value.
    if (std::ranges::any_of(word, [](char c) { return c >= 'a' && c <= 'z'; })) words.push_back(word);
  }
  return words;
}

// The help column with the row's range put in.
std::string helpOf(const Option& option) {
  std::string help(option.help);
  constexpr std::string_view kRange = "{range}";
  // Just the first "{range}" is replaced.
  if (const std::size_t at = help.find(kRange); at != std::string::npos) help.replace(at, kRange.size(), rangeOf(option));
  return help;
}

// The options of the command and --help, in the order the help lists them.
std::vector<const Option*> allOptions(const CommandDescription& command) {
  // These are pointers into the command's own table, which must outlive the list. parseArguments
  // derives the option codes from the positions here.
  std::vector<const Option*> options;
  for (const Option& option : command.options) options.push_back(&option);
  options.push_back(&kHelpOption);
  return options;
}

// The option an unrecognised "--word[=value]" may abbreviate: the message
// tells an unknown one from an ambiguous one.
std::string unknownLong(const std::vector<const Option*>& options, std::string_view arg) {
  // Cuts the leading "--" and anything from '=' on: "--co=always" leaves "co".
  std::string_view word = arg.substr(2, arg.find('=') == std::string_view::npos ? arg.npos : arg.find('=') - 2);
  std::vector<std::string_view> matches;
  for (const Option* option : options) {
    if (option->name.starts_with(word)) matches.push_back(option->name);
  }
  const std::string shown = "'--" + printableName(word) + "'";
  // getopt_long itself accepts a prefix that fits a single option, so what remains is either no
  // match or several.
  if (matches.size() < 2) return "unknown option " + shown;
  std::string candidates;
  for (std::string_view match : matches) candidates += (candidates.empty() ? "--" : ", --") + std::string(match);
  return "option " + shown + " is ambiguous: " + candidates;
}

}  // namespace

bool Arguments::given(std::string_view name) const {
  return std::ranges::any_of(given_, [&](const auto& entry) { return entry.first == name; });
}

// A flag that was given has an empty string here, not nullopt; nullopt means the option was
// absent.
std::optional<std::string> Arguments::value(std::string_view name) const {
  for (auto entry = given_.rbegin(); entry != given_.rend(); ++entry) {
    if (entry->first == name) return entry->second;
  }
  return std::nullopt;
}

std::vector<std::string> Arguments::values(std::string_view name) const {
  std::vector<std::string> result;
  for (const auto& [option, value] : given_) {
    if (option == name) result.push_back(value);
  }
  return result;
}

// The name is kept as a view, so the option table it comes from must outlive the Arguments; the
// value is owned.
void Arguments::add(std::string_view name, std::string value) { given_.emplace_back(name, std::move(value)); }

ParsedArguments parseArguments(const CommandDescription& command, std::span<char* const> args) {
  const std::vector<const Option*> options = allOptions(command);
  // getopt_long wants NUL-terminated names, and reorders the vector it is
  // given: it gets copies, never the caller's argv.
  std::vector<std::string> names;
  // Filled completely before the table below takes c_str() pointers; adding a name later could
  // move the strings and leave those pointers dangling.
  for (const Option* option : options) names.emplace_back(option->name);
  std::vector<struct option> table;
  // A leading '-' hands over each operand in place (so order is kept and
  // POSIXLY_CORRECT cannot turn later options into operands); ':' reports a
  // missing value apart from an unknown option.
  std::string letters = "-:";
  for (std::size_t i = 0; i < options.size(); ++i) {
    // An empty placeholder is what makes a row a flag.
    const int argument = options[i]->value.empty() ? no_argument : required_argument;
    table.push_back({names[i].c_str(), argument, nullptr, kLongCode + static_cast<int>(i)});
    if (options[i]->letter) {
      letters += options[i]->letter;
      if (argument == required_argument) letters += ':';
    }
  }
  table.push_back({nullptr, 0, nullptr, 0});

  // Stands in for argv[0], which getopt_long skips; `args` must hold just what follows the
  // command's name.
  std::string program = "kinetor " + std::string(command.name);
  std::vector<char*> argv = {program.data()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  // The closing null is not counted.
  const int argc = static_cast<int>(argv.size() - 1);

  // Maps a getopt code back to its row: 258 is the long form of row 2, while a letter is looked
  // up. Code 0 must match nothing, because rows without a short form have letter 0.
  auto indexOf = [&](int code) -> std::optional<std::size_t> {
    if (code >= kLongCode) return static_cast<std::size_t>(code - kLongCode);
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (code != 0 && options[i]->letter == code) return i;
    }
    return std::nullopt;
  };

  ParsedArguments parsed;
  Arguments& arguments = parsed.arguments;
  opterr = 0;
  optind = 0;  // glibc: start afresh, as a second parse in one process must
  int code;
  while ((code = getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr)) != -1) {
    const std::string_view arg = argv[optind - 1] ? argv[optind - 1] : "";
    // Code 1 is how the leading '-' in `letters` delivers an operand.
    if (code == 1) {
      arguments.operands.emplace_back(optarg);
    } else if (code == ':') {
      // optopt holds the code of the option lacking its value, so a short form is reported under
      // its long name too.
      const std::optional<std::size_t> index = indexOf(optopt);
      parsed.error = "option '" + (index ? spelling(*options[*index]) : printableName(arg)) + "' needs a value";
    } else if (code == '?') {
      const std::optional<std::size_t> index = indexOf(optopt);
      // For a flag given a value, as in "--werror=x", optopt is that flag's code. For an unknown
      // or ambiguous long option it is 0, which finds no row.
      if (index && arg.starts_with("--")) {
        parsed.error = "option '" + spelling(*options[*index]) + "' takes no value";
      } else if (arg.starts_with("--")) {
        parsed.error = unknownLong(options, arg);
      } else {
        parsed.error = "unknown option '-" + printableName(std::string(1, static_cast<char>(optopt))) + "'";
      }
    } else if (const std::optional<std::size_t> index = indexOf(code)) {
      const Option& option = *options[*index];
      // Compared by address, since allOptions adds this very object. Parsing goes on after it, so
      // a fault later on the line is still found.
      if (&option == &kHelpOption) {
        arguments.help = true;
        continue;
      }
      std::string value = optarg ? optarg : "";
      if (option.choice) {
        const std::vector<std::string_view> words = choicesOf(option);
        // Values must match a word exactly; unlike option names they cannot be abbreviated or
        // differ in case.
        if (std::ranges::find(words, value) == words.end()) {
          parsed.error = spelling(option) + " takes " + listOf(words) + ", not '" + printableName(value) + "'";
        }
      }
      arguments.add(option.name, std::move(value));
    }
    // Stops at the first fault, leaving the arguments only partly filled.
    if (!parsed.error.empty()) return parsed;
  }
  // What follows "--" is left unread by getopt_long and is taken here as operands, so "a -- -b"
  // gives "a" and "-b".
  for (int i = optind; i < argc; ++i) arguments.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return parsed;
}

const Option* optionNamed(const CommandDescription& command, std::string_view name) {
  for (const Option& option : command.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::optional<std::uint64_t> readNumberOption(const CommandDescription& command, const Arguments& arguments,
                                              std::string_view name, std::string& error) {
  const Option* option = optionNamed(command, name);
  if (!option) return std::nullopt;
  const std::optional<std::string> value = arguments.value(name);
  if (!value) return std::nullopt;
  const std::vector<std::string_view> words = wordsBesideNumber(*option);
  // A word returns nothing and leaves `error` untouched; the caller reads the word itself through
  // value().
  if (std::ranges::find(words, *value) != words.end()) return std::nullopt;
  std::uint64_t number = 0;
  const char* end = value->data() + value->size();
  // from_chars takes no sign or leading space for an unsigned number and reports overflow as a
  // fault. Comparing `stop` with the end rejects trailing text such as "12x".
  const auto [stop, fault] = std::from_chars(value->data(), end, number);
  if (value->empty() || fault != std::errc() || stop != end || number < option->lowest || number > option->highest) {
    if (words.empty()) {
      error = spelling(*option) + " wants a whole number from " + std::to_string(option->lowest) + " to " +
              std::to_string(option->highest) + ", not '" + printableName(*value) + "'";
    } else {
      error = spelling(*option) + " takes " + listOf(words) + " or " + rangeOf(*option);
    }
    return std::nullopt;
  }
  return number;
}

std::string synopsis(const CommandDescription& command) {
  std::string line(command.name);
  if (!command.options.empty()) line += " [OPTION]...";
  if (!command.operands.empty()) line += " " + std::string(command.operands);
  return line;
}

std::string usageLine(const CommandDescription& command) { return "usage: kinetor " + synopsis(command); }

std::string helpText(const CommandDescription& command) {
  std::string text = usageLine(command) + "\n";
  if (!command.about.empty()) text += std::string(command.about) + "\n";
  text += "\n";
  // "  -o, --output OUT.KX": the help column starts past the widest of these.
  std::vector<std::string> heads;
  std::size_t width = 0;
  const std::vector<const Option*> options = allOptions(command);
  for (const Option* option : options) {
    // Six spaces are as wide as "  -o, ", so the long names line up with or without a letter.
    std::string head = option->letter ? std::string("  -") + option->letter + ", " : std::string(6, ' ');
    head += spelling(*option);
    if (!option->value.empty()) head += (option->choice ? "=" : " ") + std::string(option->value);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Needs a name of its own, because `help` below is a view into it.
    const std::string wholeHelp = helpOf(*options[i]);
    std::string_view help = wholeHelp;
    // The widest head gets two spaces and the rest more: with a width of 31, a head of 18 is
    // padded by 15, and help starts after 33 columns. Continued lines are indented by the same 33.
    std::string pad(width + 2 - heads[i].size(), ' ');
    text += heads[i] + pad;
    for (std::size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1)) {
      text += std::string(help.substr(0, end)) + "\n" + std::string(width + 2, ' ');
    }
    text += std::string(help) + "\n";
  }
  if (!command.epilogue.empty()) text += "\n" + std::string(command.epilogue) + "\n";
  return text;
}

int usageError(std::FILE* err, const CommandDescription& command, std::string_view what) {
  // The views need not end in NUL, hence the explicit lengths.
  std::fprintf(err, "kinetor %.*s: %.*s\n%s\nTry 'kinetor help %.*s' for more.\n", static_cast<int>(command.name.size()),
               command.name.data(), static_cast<int>(what.size()), what.data(), usageLine(command).c_str(),
               static_cast<int>(command.name.size()), command.name.data());
  return kExitUsage;
}

std::optional<Arguments> argumentsToRun(const CommandDescription& command, std::span<char* const> args, std::FILE* out,
                                        std::FILE* err, int& status) {
  ParsedArguments parsed = parseArguments(command, args);
  // The error is tested before help, so "--help" together with a bad option is a usage error.
  // `status` is written only when nothing is returned.
  if (!parsed.error.empty()) {
    status = usageError(err, command, parsed.error);
    return std::nullopt;
  }
  if (parsed.arguments.help) {
    std::fputs(helpText(command).c_str(), out);
    status = 0;
    return std::nullopt;
  }
  return std::move(parsed.arguments);
}

}  // namespace kinetor::cmdline
