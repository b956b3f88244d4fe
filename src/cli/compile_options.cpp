/*
 * Declares the command line of the compile command and turns its arguments into a CompileOptions
 * record. One constant table feeds the parser, the usage errors and the help text, and
 * parseCompileArguments then converts the parsed strings into typed settings and rejects
 * combinations the compile cannot carry out. Nothing is printed and no file is opened here: a
 * fault comes back as text in the result's error, which the caller must test before it uses the
 * options.
 */
#include "cli/compile_options.h"

#include "cli/commands.h"
#include "cmdline/printable.h"
#include "media/kx_export.h"
#include "platform/platform.h"

namespace kinetor::cli {
namespace {

// parseCompileArguments looks the options up by these names, so a rename here must be made there
// too. werror takes no value and is asked for with given(), the others with value().
constexpr cmdline::Option kCompileOptions[] = {
    {"lang", 0, "en|it", "language of the messages (default: Italian when the\nlocale is Italian, else English)", true},
    {"author", 0, "NAME", "author written into the KX files, at most 20 characters\n(default: $KINETOR_AUTHOR, else none)"},
    {"color", 0, "auto|always|never", "colour the diagnostics: auto (the default) on a terminal\nthat is not TERM=dumb, unless NO_COLOR is set", true},
    {"output", 'o', "OUT.KX", "write the KX file there instead (one script only)"},
    {"deps", 0, "FILE.d", "also write a Make rule for each KX file, naming its script\nand every screen file it read, and an empty rule for each\nscreen file (when every script compiled)"},
    {"werror", 0, "", "make every warning an error: a script with any is not\nwritten, and the exit status is 65"},
};

}  // namespace

// The extern declaration in cli/commands.h gives this const object external linkage; without it
// the name would be local to this file.
constinit const cmdline::CommandDescription kCompileCommand{
    .name = "compile",
    .operands = "FILE.KXS...",
    .summary = "compile scripts into KX files",
    .about = "Compiles each script into the KX file beside it (anim.kxs into anim.kx),\n"
             "looking up its screen files in the script's own directory.",
    .options = kCompileOptions,
    .epilogue = "Faults are reported on stderr as FILE:LINE:COLUMN: error: MESSAGE: DETAIL,\n"
                "then the line and a caret under the token (FILE: error: MESSAGE: DETAIL when\n"
                "no line applies), and a note with the fix where it is plain. What a sound\n"
                "compile changed or left out (a token read only in part, a loop left open, a\n"
                "title or author cut to 20 characters, a NUL byte, a palette the KX file does\n"
                "not keep) is a warning, FILE:LINE:COLUMN: warning: TEXT, which changes\n"
                "neither the KX file nor the exit status. The exit status is 0 when every\n"
                "script compiled, else that of the first script that failed: its message\n"
                "code (1 to 14), or 65 for warnings under --werror; 64 for a usage error.\n"
                "The script language is described in kinetor-script(5).",
};

ParsedCompileArguments parseCompileArguments(std::span<char* const> args, Language defaultLanguage) {
  cmdline::ParsedArguments parsed = cmdline::parseArguments(kCompileCommand, args);
  ParsedCompileArguments result;
  result.error = std::move(parsed.error);
  const cmdline::Arguments& arguments = parsed.arguments;
  CompileOptions& options = result.options;
  options.help = arguments.help;
  options.language = defaultLanguage;
  // Only "it" selects Italian: --lang en gives English even when defaultLanguage is Italian.
  if (auto language = arguments.value("lang")) options.language = *language == "it" ? Language::Italian : Language::English;
  // Stays unset when not given, and compileScripts then turns to the environment variable; a set
  // author wins, even an empty one.
  options.author = arguments.value("author");
  if (auto colour = arguments.value("color")) {
    options.colour = *colour == "always" ? ColourChoice::Always : *colour == "never" ? ColourChoice::Never : ColourChoice::Auto;
  }
  options.output = arguments.value("output");
  options.dependencies = arguments.value("deps");
  options.warningsAreErrors = arguments.given("werror");
  options.files = arguments.operands;
  // An error from the parser must survive: with a bad option and no script, the checks below would
  // replace it with "no script to compile". Help needs no script, so it leaves here too.
  if (!result.error.empty() || options.help) return result;
  if (options.files.empty()) {
    result.error = "no script to compile";
  } else if (options.output && options.files.size() > 1) {
    // compileScripts sets up one output path for the whole run, so a second script would replace
    // the first one's KX file.
    result.error = "-o names one KX file: give it one script";
  } else if (options.output == "-") {
    // The KX file is put in place whole, which standard output cannot be;
    // '-' would otherwise become a file of that name.
    result.error = "writes a KX file, not standard output: -o OUT.KX";
  } else if (options.output && !media::isKxFileName(*options.output)) {
    // Only a KX file is written there: '-o SQ.gif' or '-o WALK.KXS' is a slip
    // that would put a KX file where another kind of file belongs.
    result.error = "'" + cmdline::printableName(*options.output) + "' is not a KX file: its name must end in .KX";
  } else if (options.dependencies == "-") {
    // Taken as a name, '-' would become a file in the start directory.
    result.error = "writes its rules to a file, not standard output: --deps FILE.d";
  }
  return result;
}

}  // namespace kinetor::cli
