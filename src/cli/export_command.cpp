// `kinetor export [--script] [--palette] FILE DIR`: the arguments; the work
// is in kx_export.cpp.
#include "cli/commands.h"
#include "cli/kx_commands.h"
#include "cli/kx_export.h"

namespace kinetor::cli {
namespace {

constexpr Option kExportOptions[] = {
    {"script", 0, "", "also write a script and its screen files that compile into\nthe same KX file again (KX files only)"},
    {"palette", 0, "", "also write the palette as a GIMP palette, FILE.gpl"},
};

}  // namespace

constinit const CommandSpec kExportCommand{
    .name = "export",
    .operands = "FILE.KX|FILE.SCI DIR",
    .summary = "write the screens of a KX or screen file as PNG images",
    .about = "Writes each screen of the file as an indexed 320x200 PNG into DIR\n"
             "(FILE-01.png, ... for a KX file, FILE.png for a screen file), with the\n"
             "file's palette. DIR is created when it is missing.",
    .options = kExportOptions,
    .epilogue = "The exit status is 0 when everything asked for was written, 1 when not,\n"
                "64 for a usage error.",
};

int exportCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  const ParsedArguments parsed = parseArguments(kExportCommand, args);
  if (!parsed.error.empty()) return usageError(err, kExportCommand, parsed.error);
  const Arguments& arguments = parsed.arguments;
  if (arguments.help) {
    std::fputs(helpText(kExportCommand).c_str(), out);
    return 0;
  }
  ExportOptions options;
  options.script = arguments.given("script");
  options.palette = arguments.given("palette");
  if (arguments.operands.size() != 2) {
    return usageError(err, kExportCommand, arguments.operands.size() < 2 ? "needs a file and a directory"
                                                                         : "takes one file and one directory");
  }
  options.input = arguments.operands[0];
  options.directory = arguments.operands[1];
  if (options.script && isScreenFileName(options.input)) {
    return usageError(err, kExportCommand, "--script needs a KX file, a screen file has no sequence");
  }
  return exportFile(options, out, err);
}

int runExportCommand(std::span<char* const> args) { return exportCommand(args, stdout, stderr); }

}  // namespace kinetor::cli
