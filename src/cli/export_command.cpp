// `kinetor export [--script] [--palette] FILE DIR` and `kinetor export
// --gif|--frames FILE.KX DIR`: the arguments and what is said of the work,
// which the engines in media/ do.
#include "core/utf8_path.h"
#include "cli/commands.h"
#include "platform/platform.h"
#include "cli/kx_commands.h"
#include "media/frames_export.h"
#include "media/gif_export.h"
#include "media/kx_export.h"
#include "cmdline/play_arguments.h"
#include "cli/progress_reporter.h"
#include "cmdline/messages.h"
#include "cmdline/printable.h"
#include "cmdline/standard_output.h"
#include "core/ascii.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <cinttypes>
#include <cstdio>
#include <new>

namespace kinetor::cli {
namespace {

// Turns the arguments of the export command into options for the media engines and puts their
// results into words. exportCommand parses, checks the operands and -o, then hands over to
// exportPlay for --gif or --frames, or exports the screens itself. Both paths settle their usage
// errors before the first file is exported, then give exportEach a lambda that runs the engine on
// one input and passes the result to a show function, which answers 0 or 1. One options object
// serves all inputs of a run, with its input path replaced each time. A null `out` stands for
// --quiet from exportCommand down, while `err` is always used.
constexpr cmdline::Option kExportOptions[] = {
    {"script", 0, "", "also write a script and its screen files that compile into\nthe same KX file again (KX files only)"},
    {"palette", 0, "", "also write the palette as a GIMP palette, FILE.gpl"},
    {"gif", 0, "", "instead, play the KX file into DIR/FILE.gif: a frame\nfor each image in turn, storing only what changed"},
    {"frames", 0, "", "instead, play it into DIR/FILE-0001.png, ... and\nFILE-frames.txt, a list for ffmpeg's concat demuxer,\nall moved in at once from a hidden folder in DIR;\nframes a longer play left after the last are removed"},
    {.name = "fps", .value = "N", .help = "N frames a second ({range}; default 10, 100 ms a frame)", .lowest = 1,
     .highest = kx::kFastestFps},
    {.name = "tick", .value = "MS", .help = "MS ms for each tick of D ({range}; default 10)", .lowest = 1,
     .highest = kx::kLongestTickMs},
    {.name = "scale", .value = "N", .help = "each pixel as N x N pixels ({range}; default 1)", .lowest = 1,
     .highest = media::kLargestScale},
    {"loop", 0, "", "the GIF loops for ever (without it, it plays once)"},
    {.name = "max-frames", .value = "N", .help = "refuse a timeline of more than N frames (default 100000)",
     .lowest = 1, .highest = media::kMostFramesAllowed},
    {"output", 'o', "FILE.gif|DIR", "with --gif, the GIF to write (a name ending in .gif); with\n--frames, the folder; for one KX file, given no DIR"},
    {.name = "jobs", .value = "N",
     .help = "encode the frames on N threads ({range}; default one for\neach processor it may use); the output is the same",
     .lowest = 1, .highest = media::kMostJobs},
    {"quiet", 'q', "", "say nothing on standard output, only faults and warnings"},
};

// "FILE: wrote A.gif (12 frames, 1.20 s) into DIR", after the warnings.
int showGif(const media::GifExportResult& result, const media::PlayExportOptions& options, std::FILE* out,
            std::FILE* err) {
  cmdline::printDiagnostics(err, result.diagnostics);
  // Faults are already printed by now, so a file that was not written needs no further line, only
  // the failing status.
  if (!result.written) return 1;
  if (out) {
    std::fprintf(out, "%s: wrote %s (%" PRIu64 " frames, %.2f s%s) into %s\n",
                 cmdline::printableName(utf8FromPath(options.input)).c_str(), cmdline::printableName(result.outputName).c_str(),
                 result.frames, result.seconds, options.play.loop ? ", looping" : "",
                 cmdline::printableName(utf8FromPath(options.directory)).c_str());
  }
  return 0;
}

// Builds one line in pieces, the line feed last, for example "SQ.KX: wrote SQ-0001.png to
// SQ-0012.png and SQ-frames.txt (1.20 s) into out; removed the earlier SQ-0013.png to
// SQ-0020.png".
int showFrames(const media::FramesExportResult& result, const media::PlayExportOptions& options, std::FILE* out,
               std::FILE* err) {
  cmdline::printDiagnostics(err, result.diagnostics);
  if (!result.written) return 1;
  if (!out) return 0;
  std::fprintf(out, "%s: wrote %s to %s and %s (%.2f s) into %s", cmdline::printableName(utf8FromPath(options.input)).c_str(),
               cmdline::printableName(result.firstFrame).c_str(), cmdline::printableName(result.lastFrame).c_str(),
               cmdline::printableName(result.listName).c_str(), result.seconds,
               cmdline::printableName(utf8FromPath(options.directory)).c_str());
  // No removed frame adds nothing, one is named alone, and more are given as first to last. That
  // reads as a range, so the list has to be in frame order.
  const std::vector<std::string>& removed = result.removed;
  if (removed.size() == 1) std::fprintf(out, "; removed the earlier %s", cmdline::printableName(removed.front()).c_str());
  if (removed.size() > 1) {
    std::fprintf(out, "; removed the earlier %s to %s", cmdline::printableName(removed.front()).c_str(),
                 cmdline::printableName(removed.back()).c_str());
  }
  std::fputs("\n", out);
  return 0;
}

// "FILE: wrote A-01.png to A-03.png, A.gpl into DIR", then what is to be
// said of the script.
int showExport(const media::ExportResult& result, const media::ExportOptions& options, std::FILE* out, std::FILE* err) {
  cmdline::printDiagnostics(err, result.diagnostics);
  // Returns before the script's diagnostics, which are printed only for a file whose outputs were
  // written.
  if (!result.written) return 1;
  std::string written;
  // The separator is chosen before the part is appended, so the first name gets none: "A-01.png to
  // A-03.png" and "A.gpl" become "A-01.png to A-03.png, A.gpl".
  for (const std::string& part : result.names) written += (written.empty() ? "" : ", ") + part;
  if (out) {
    std::fprintf(out, "%s: wrote %s into %s\n", cmdline::printableName(utf8FromPath(options.input)).c_str(),
                 written.empty() ? "nothing" : cmdline::printableName(written).c_str(),
                 cmdline::printableName(utf8FromPath(options.directory)).c_str());
  }
  cmdline::printDiagnostics(err, result.scriptDiagnostics);
  // An error in either list gives 1 even though files were written, so a script with an error
  // still fails the run.
  return cmdline::anyError(result.diagnostics) || cmdline::anyError(result.scriptDiagnostics) ? 1 : 0;
}

// The options that mean nothing without --gif or --frames.
constexpr std::string_view kPlayOnly[] = {"fps", "tick", "scale", "loop", "max-frames", "jobs"};

// Every input in turn, found as compile finds a script (sq.kx is SQ.KX);
// the status is the worst of them.
template <typename ExportOne>
int exportEach(const std::vector<std::string>& inputs, ExportOne exportOne) {
  int status = 0;
  // A failure does not end the loop, and the maximum keeps a later success from hiding it: 0, 1, 0
  // gives 1.
  for (const std::string& input : inputs) status = std::max(status, exportOne(platform::findInputFile(input)));
  return status;
}

// The inputs: every operand but the folder, the last, unless -o names the
// output instead.
std::vector<std::string> inputsOf(const cmdline::Arguments& arguments) {
  std::vector<std::string> inputs = arguments.operands;
  // Needs at least one operand, as pop_back on an empty vector is undefined; exportCommand has
  // made sure of two when there is no -o. "A.KX B.KX out" leaves A.KX and B.KX.
  if (!arguments.given("output")) inputs.pop_back();
  return inputs;
}

// Called only when --gif or --frames is given. Once the pair is refused below, "not --frames"
// therefore means --gif, which the later branches rely on.
int exportPlay(const cmdline::Arguments& arguments, std::FILE* out, std::FILE* err) {
  if (arguments.given("gif") && arguments.given("frames")) {
    return cmdline::usageError(err, kExportCommand, "--gif and --frames exclude each other");
  }
  if (arguments.given("script") || arguments.given("palette")) {
    return cmdline::usageError(err, kExportCommand, "--script and --palette go with the screens, not with --gif or --frames");
  }
  if (arguments.given("frames") && arguments.given("loop")) return cmdline::usageError(err, kExportCommand, "--loop goes with --gif");
  media::PlayExportOptions options;
  if (const std::optional<std::string> output = arguments.value("output"); !output) {
    // Without -o the last operand is the folder, and outputName keeps its default.
    options.directory = pathFromUtf8(arguments.operands.back());
  } else if (arguments.given("frames")) {
    options.directory = pathFromUtf8(*output);
  } else {
    const std::filesystem::path path = pathFromUtf8(*output);
    const std::string name = utf8FromPath(path.filename());
    constexpr std::string_view kGif = ".gif";
    // The length test comes first because size() - 4 would wrap round for a shorter name and make
    // substr throw. It also refuses a bare ".gif" and the empty file name of "out/". "a.GIF"
    // passes: five characters, of which the last four match whatever their case.
    if (name.size() <= kGif.size() || !equalsIgnoringCase(std::string_view(name).substr(name.size() - kGif.size()), kGif)) {
      return cmdline::usageError(err, kExportCommand, "-o names the GIF: a file name ending in .gif");
    }
    // "out/a.gif" splits into folder "out" and name "a.gif". A plain "a.gif" has no parent path,
    // so the current folder is named outright.
    options.directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    options.outputName = name;
  }
  // Fills options.play from the arguments; an empty string means they were accepted.
  if (std::string error = cmdline::readPlayOptions(kExportCommand, arguments, options.play); !error.empty()) {
    return cmdline::usageError(err, kExportCommand, error);
  }
  const std::vector<std::string> inputs = inputsOf(arguments);
  // All inputs are checked before any is exported, so a screen file given third does not leave two
  // files already written.
  for (const std::string& input : inputs) {
    if (media::isScreenFileName(pathFromUtf8(input))) {
      return cmdline::usageError(err, kExportCommand, "--gif and --frames need a KX file, a screen file has no sequence");
    }
  }
  return exportEach(inputs, [&](const std::string& input) {
    options.input = pathFromUtf8(input);
    // The closure stays in `options` after this call, so it holds its own copy of the printable
    // name and no reference to `input`.
    options.progress = [err, quiet = out == nullptr, name = cmdline::printableName(input)](const std::string& unit,
                                                                                          std::uint64_t total) {
      return progressFor(err, quiet, name, unit, total);
    };
    // Short of memory, a file's outputs are dropped unfinished, as on any
    // other failure, and the next file is tried.
    try {
      return arguments.given("gif") ? showGif(media::exportGif(options), options, out, err)
                                    : showFrames(media::exportFrames(options), options, out, err);
    } catch (const std::bad_alloc&) {
      cmdline::printError(err, input, "not enough memory to export it; nothing written");
      // Returning 1 instead of letting the exception out is what lets exportEach go on. Other
      // exceptions still pass through.
      return 1;
    }
  });
}

}  // namespace

// Initialised at compile time, so it is ready whatever order static objects are set up in. The
// statuses in the epilogue have to stay in step with what the show functions and usageError
// return.
constinit const cmdline::CommandDescription kExportCommand{
    .name = "export",
    .operands = "FILE.KX|FILE.SCI... DIR",
    .summary = "write the screens of a KX or screen file as PNG images",
    .about = "Writes each screen of each file as an indexed 320x200 PNG into DIR\n"
             "(FILE-01.png, ... for a KX file, FILE.png for a screen file), with the\n"
             "file's palette. DIR is created when it is missing. With --gif or\n"
             "--frames it plays a KX file instead, as a player shows it. Each output\n"
             "is written beside its place (the frames in a hidden folder in DIR) and\n"
             "put there once all of a file's outputs are whole: a failure leaves every\n"
             "file as it was. '-' reads standard input.",
    .options = kExportOptions,
    .epilogue = "The exit status is 0 when everything asked for was written, 1 when not\n"
                "(the others are still exported), 64 for a usage error.",
};

int exportCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  int endStatus = 0;
  const std::optional<cmdline::Arguments> parsed = cmdline::argumentsToRun(kExportCommand, args, out, err, endStatus);
  // No arguments means there is nothing to export, and endStatus holds the status to end with.
  if (!parsed) return endStatus;
  const cmdline::Arguments& arguments = *parsed;
  const bool play = arguments.given("gif") || arguments.given("frames");
  if (const std::optional<std::string> output = arguments.value("output")) {
    if (!play) return cmdline::usageError(err, kExportCommand, "-o goes with --gif or --frames; the screens go into DIR");
    // One output, so one input; the output is not standard output either.
    if (arguments.operands.size() != 1) {
      return cmdline::usageError(err, kExportCommand, "-o names the output of one KX file: give one file and no DIR");
    }
    if (*output == "-") {
      return cmdline::usageError(err, kExportCommand, "writes files, not standard output: -o FILE.gif or -o DIR");
    }
  } else if (arguments.operands.size() < 2) {
    return cmdline::usageError(err, kExportCommand, play ? "needs a file and a directory, or -o" : "needs a file and a directory");
  } else if (arguments.operands.back() == "-") {
    // "-" is standard input among the files, never a folder.
    return cmdline::usageError(err, kExportCommand, "'-' is no directory name; name the folder, ./- for one called -");
  }
  // Done after parsing, so argumentsToRun still had the real stream for its own output.
  if (arguments.given("quiet")) out = nullptr;
  if (play) return exportPlay(arguments, out, err);
  for (std::string_view name : kPlayOnly) {
    if (!arguments.given(name)) continue;
    // Names the first such option in table order: "--fps goes with --gif or --frames", but "--loop
    // goes with --gif".
    return cmdline::usageError(err, kExportCommand, "--" + std::string(name) + " goes with --gif" + (name == "loop" ? "" : " or --frames"));
  }
  media::ExportOptions options;
  options.script = arguments.given("script");
  options.palette = arguments.given("palette");
  options.directory = pathFromUtf8(arguments.operands.back());
  // The bound i + 1 leaves out the last operand, which is the folder here since -o was refused
  // above. Without --script the loop does not run.
  for (std::size_t i = 0; options.script && i + 1 < arguments.operands.size(); ++i) {
    if (media::isScreenFileName(pathFromUtf8(arguments.operands[i]))) {
      return cmdline::usageError(err, kExportCommand, "--script needs a KX file, a screen file has no sequence");
    }
  }
  const int status = exportEach(inputsOf(arguments), [&](const std::string& input) {
    options.input = pathFromUtf8(input);
    return showExport(media::exportFile(options), options, out, err);
  });
  // Buffered text may fail only when flushed, so this comes after the last file, and a failure
  // replaces even a status of 0.
  if (out && !cmdline::flushed(out)) return cmdline::outputFailed(err, kExportCommand);
  return status;
}

// Binds the real streams; exportCommand itself writes only to those it is given.
int runExportCommand(std::span<char* const> args) { return exportCommand(args, stdout, stderr); }

}  // namespace kinetor::cli
