// `kinetor info [--json | --brief] FILE.KX...` and the entry of `kinetor
// export`. Exit status: 0 when every file is sound, 1 when one is not, 64 for
// a usage error.
#include "cli/kx_commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/kx_export.h"
#include "cli/kx_info_text.h"
#include "cli/kx_json.h"
#include "cli/kx_report.h"

namespace kinetor::cli {
namespace {

// Written out by hand, so a change to the options that infoCommand compares against needs the same
// change here.
constexpr const char* kInfoUsage =
    "usage: kinetor info [--json | --brief] FILE.KX...\n"
    "Shows the head of each KX file, checks its size against what the head\n"
    "announces and disassembles its play sequence into script lines, which\n"
    "compile to the same words when pasted into a script. Words no script can\n"
    "produce are shown as tokens beginning with '?', which do not compile.\n"
    "\n"
    "  --json    one JSON object a line for each file (schema kinetor-kx-info/1,\n"
    "            described in docs/kx-info-json.md)\n"
    "  --brief   only the head and the size, one line a file\n"
    "\n"
    "The exit status is 0 when every file is sound, 1 when one is not, 64 for\n"
    "a usage error.\n";

// Printed by exportCommand for --help. The option names are repeated there as plain string
// comparisons, so both places change together.
constexpr const char* kExportUsage =
    "usage: kinetor export [--script] [--palette] FILE.KX|FILE.SCI DIR\n"
    "Writes each screen of the file as an indexed 320x200 PNG into DIR\n"
    "(FILE-01.png, ... for a KX file, FILE.png for a screen file), with the\n"
    "file's palette. DIR is created when it is missing.\n"
    "\n"
    "  --script    also write a script and its screen files that compile into\n"
    "              the same KX file again (KX files only)\n"
    "  --palette   also write the palette as a GIMP palette, FILE.gpl\n"
    "\n"
    "The exit status is 0 when everything asked for was written, 1 when not,\n"
    "64 for a usage error.\n";

enum class InfoMode { Full, Json, Brief };

// Options keep their leading dashes, and both lists keep command-line order. The commands compare
// against the full spelling, such as "--json".
struct Arguments {
  std::vector<std::string> options;
  std::vector<std::string> operands;
};

// Options may stand anywhere among the operands; "--" ends them.
Arguments splitArguments(std::span<char* const> args) {
  Arguments result;
  bool optionsEnded = false;
  for (char* arg : args) {
    std::string_view text = arg;
    // Only the first "--" is swallowed. For "--json -- -x --" the options are "--json" and the
    // operands "-x" and "--".
    if (!optionsEnded && text == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && text.size() > 1 && text.front() == '-') {
      // A lone "-" or an empty argument fails the length test and becomes an operand. No option
      // takes a value here, so the word behind one is sorted on its own.
      result.options.emplace_back(text);
    } else {
      result.operands.emplace_back(text);
    }
  }
  return result;
}

// Returns the exit status, so a caller can report and leave in one statement. The command name
// appears twice in the message, as its prefix and in the hint about --help.
int usageError(std::FILE* err, const char* command, const std::string& what) {
  std::fprintf(err, "kinetor %s: %s; try 'kinetor %s --help'\n", command, what.c_str(), command);
  return kExitUsage;
}

// All errors of a file share one line, separated by "; ", so each unsound file adds a single line
// to err.
void reportErrors(std::FILE* err, const KxReport& report) {
  std::string line;
  for (const std::string& error : report.errors) line += (line.empty() ? "" : "; ") + error;
  std::fprintf(err, "kinetor: %s: %s\n", report.name.c_str(), line.c_str());
}

}  // namespace

int infoCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  Arguments arguments = splitArguments(args);
  InfoMode mode = InfoMode::Full;
  // Stays set once raised. With "--json --brief --brief" the second option raises it, and the
  // third, which agrees with the mode by then, must not clear it.
  bool conflict = false;
  for (const std::string& option : arguments.options) {
    // Options are taken in order: "--bad --help" fails on the first, while "--json --brief --help"
    // prints the help, because the conflict is judged only after the loop.
    if (option == "--help" || option == "-h") {
      std::fputs(kInfoUsage, out);
      return 0;
    }
    // Needs no initial value: each branch below either sets it or returns.
    InfoMode asked;
    if (option == "--json") {
      asked = InfoMode::Json;
    } else if (option == "--brief") {
      asked = InfoMode::Brief;
    } else {
      return usageError(err, "info", "unknown option '" + option + "'");
    }
    // Said twice is said once; only the two modes together conflict.
    conflict = conflict || (mode != InfoMode::Full && mode != asked);
    mode = asked;
  }
  if (conflict) return usageError(err, "info", "--json and --brief exclude each other");
  if (arguments.operands.empty()) return usageError(err, "info", "no KX file named");

  int status = 0;
  bool first = true;
  for (const std::string& name : arguments.operands) {
    // Only Brief passes true. kxBriefLine needs nothing from the report but the name, the head and
    // the file size.
    KxReport report = inspectKxFile(name, mode == InfoMode::Brief);
    if (!report.sound()) status = 1;
    switch (mode) {
      case InfoMode::Json: {
        // Names and texts that are not UTF-8 are replaced rather than
        // aborting the whole listing.
        std::string line = kxInfoJson(report).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::fprintf(out, "%s\n", line.c_str());
        break;
      }
      case InfoMode::Brief:
        // An unsound file gets no brief line, only its errors on err. The test also matters
        // because kxBriefLine reads the head without checking that there is one.
        if (report.sound()) std::fputs(kxBriefLine(report).c_str(), out);
        break;
      case InfoMode::Full: {
        // A file whose head is sound but whose body is not still shows its head.
        bool headSound = report.header && kx::checkKxHeader(*report.header, ~0ull, nullptr) ==
                                              kx::KxFault::None;
        if (headSound) {
          // The blank line goes between printed files only; one skipped for its head leaves first
          // unchanged and adds no gap.
          if (!first) std::fputc('\n', out);
          std::fputs(kxInfoText(report).c_str(), out);
          first = false;
        }
        break;
      }
    }
    // Pushes this file's text out before its errors are written, so the two stay in order when
    // both streams end up in the same place.
    std::fflush(out);
    if (!report.sound()) reportErrors(err, report);
  }
  return status;
}

// Turns the command line into ExportOptions and hands over to exportFile. The usage checks look
// only at the arguments, so a usage error leaves the disk untouched.
int exportCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  Arguments arguments = splitArguments(args);
  ExportOptions options;
  for (const std::string& option : arguments.options) {
    if (option == "--help" || option == "-h") {
      std::fputs(kExportUsage, out);
      return 0;
    }
    if (option == "--script") {
      options.script = true;
    } else if (option == "--palette") {
      options.palette = true;
    } else {
      return usageError(err, "export", "unknown option '" + option + "'");
    }
  }
  // Tested after the options, so --help works without operands. One operand gives "needs a file
  // and a directory", three give "takes one file and one directory".
  if (arguments.operands.size() != 2) {
    return usageError(err, "export", arguments.operands.size() < 2 ? "needs a file and a directory"
                                                                    : "takes one file and one directory");
  }
  options.input = arguments.operands[0];
  options.directory = arguments.operands[1];
  // Decided by the name alone, before the file is opened. exportOne writes a script only for a KX
  // source and would pass over the request without a word, so the user is told here.
  if (options.script && isScreenFileName(options.input)) {
    return usageError(err, "export", "--script needs a KX file, a screen file has no sequence");
  }
  // From here on the status is exportFile's: 0 when all was written, 1 otherwise.
  return exportFile(options, out, err);
}

int runInfoCommand(std::span<char* const> args) { return infoCommand(args, stdout, stderr); }
int runExportCommand(std::span<char* const> args) { return exportCommand(args, stdout, stderr); }

}  // namespace kinetor::cli
