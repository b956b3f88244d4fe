// The batch commands' one argument parser, on a command table of its own.
#include "cmdline/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinetor::cmdline {
namespace {

// Feeds argument lists to parseArguments and compares operands, option values and error texts,
// then compares helpText with a whole help page. Both work from the one small table below, so a
// change to it moves the expected strings too. The options are chosen for their clashes and kinds:
// quiet and query share the prefix "qu", output takes free text, and color takes only the words
// its value text lists.
constexpr Option kOptions[] = {
    {"output", 'o', "OUT", "where to write"},
    {"color", 0, "auto|always|never", "when to paint", true},
    {"quiet", 'q', "", "say nothing"},
    {"query", 0, "", "ask"},
};

constexpr CommandDescription kCommand{
    .name = "demo",
    .operands = "FILE...",
    .summary = "a demonstration",
    .about = "Does nothing.",
    .options = kOptions,
    .epilogue = "Exit status 0.",
};

// The list starts at the first real argument, with no program or command name before it. The
// pointers lead into this function's own copy of the strings, which lives only until it returns.
ParsedArguments parse(std::vector<std::string> args) {
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  return parseArguments(kCommand, pointers);
}

struct Case {
  std::vector<std::string> args;
  std::vector<std::string> operands;
  std::string output;  // the value of the last --output, "" when none
  bool quiet;
};

// Short options may be run together, and the one that takes a value ends the group: -qo x sets
// quiet, then gives x to output, while -ox carries its value in the same word.
TEST(Arguments, OptionsStandAmongOperandsInEitherForm) {
  const Case cases[] = {
      {{"a", "--output", "x", "b"}, {"a", "b"}, "x", false},
      {{"--output=x", "a"}, {"a"}, "x", false},
      {{"-o", "x", "a"}, {"a"}, "x", false},
      {{"-ox", "a"}, {"a"}, "x", false},
      {{"-qo", "x", "a"}, {"a"}, "x", true},
      {{"-o", "x", "--output", "y"}, {}, "y", false},  // the last one counts
      {{"a", "--", "--quiet", "-o"}, {"a", "--quiet", "-o"}, "", false},
      {{"-", "--qui"}, {"-"}, "", true},  // "-" is an operand; a clear prefix is the option
      {{"--output", "--quiet"}, {}, "--quiet", false},  // a value may look like an option
  };
  for (const Case& c : cases) {
    const ParsedArguments parsed = parse(c.args);
    EXPECT_EQ(parsed.error, "") << c.args[0];
    EXPECT_EQ(parsed.arguments.operands, c.operands) << c.args[0];
    // An option not given and one given an empty value look the same here.
    EXPECT_EQ(parsed.arguments.value("output").value_or(""), c.output) << c.args[0];
    EXPECT_EQ(parsed.arguments.given("quiet"), c.quiet) << c.args[0];
  }
  // Parsing again in one process starts afresh.
  EXPECT_EQ(parse({"-q"}).arguments.given("quiet"), true);
  EXPECT_EQ(parse({"a"}).arguments.given("quiet"), false);
}

// A missing value is reported under the long name even when -o was typed. Control characters from
// the command line are echoed as '?', so ESC and BEL never reach the terminal through an error
// message.
TEST(Arguments, UsageErrorsSayWhatWasWrong) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--qu"}, "option '--qu' is ambiguous: --quiet, --query"},
      {{"a", "--output"}, "option '--output' needs a value"},
      {{"-o"}, "option '--output' needs a value"},
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"--color=sometimes"}, "--color takes auto, always or never, not 'sometimes'"},
      {{"--color", "\x1b[2J"}, "--color takes auto, always or never, not '?[2J'"},
      {{"--\x1b]0;x\a"}, "unknown option '--?]0;x?'"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(parse(args).error, error) << args[0];
  EXPECT_EQ(parse({"--color=never"}).arguments.value("color"), "never");
  // Help is recognised after an operand too, though the table has no such option.
  EXPECT_TRUE(parse({"x", "-h"}).arguments.help);
}

// The help row is added after the table's own. The longest option, color, sets the column where
// the descriptions start.
TEST(Arguments, HelpIsBuiltFromTheTable) {
  EXPECT_EQ(helpText(kCommand),
            "usage: kinetor demo [OPTION]... FILE...\n"
            "Does nothing.\n"
            "\n"
            "  -o, --output OUT               where to write\n"
            "      --color=auto|always|never  when to paint\n"
            "  -q, --quiet                    say nothing\n"
            "      --query                    ask\n"
            "  -h, --help                     show this help\n"
            "\n"
            "Exit status 0.\n");
}

}  // namespace
}  // namespace kinetor::cmdline
