// `kinetor info [--json | --brief] [--timeline] FILE.KX...`: the head, the
// size check and the disassembled sequence of each file, and on request how
// it plays.
#include <new>
#include <string>
#include <string_view>

#include "core/utf8_path.h"
#include "cli/commands.h"
#include "platform/platform.h"
#include "cli/kx_commands.h"
#include "cli/kx_info_text.h"
#include "cli/kx_json.h"
#include "media/kx_report.h"
#include "cmdline/play_arguments.h"
#include "cmdline/messages.h"
#include "cmdline/printable.h"
#include "cmdline/standard_output.h"
#include "cli/timeline_report.h"

namespace kinetor::cli {
namespace {

// Prints what each named KX file holds, as text, as one brief line or as a JSON object, and
// returns 1 if any of them is unsound. infoCommand settles the mode and refuses options that do
// not go together before it opens a file. Then it takes the files one at a time: inspect makes a
// KxReport, the mode decides what of it goes to `out`, the output is flushed, and reportErrors
// sends the faults to `err`. An unsound file does not stop the listing, but a failed write does.
constexpr cmdline::Option kInfoOptions[] = {
    {"json", 0, "", "one JSON object a line for each file (schema kinetor-kx-info/2,\ndescribed in docs/kx-info-json.md)"},
    {"brief", 0, "", "one line a sound file: format, screens, words, size and title;\nthe exit status is the same as without it"},
    {"timeline", 0, "", "also how each file plays: frames shown, duration, images never\nshown, words skipped, loops that play once, words behind E"},
    {.name = "fps", .value = "N", .help = "with --timeline, the duration also at N frames a second\n(default 10, 100 ms a frame)",
     .lowest = 1, .highest = kx::kFastestFps},
    {.name = "tick", .value = "MS", .help = "with --timeline, the duration also at MS ms a tick of D\n(default 10)",
     .lowest = 1, .highest = kx::kLongestTickMs},
};

enum class InfoMode { Full, Json, Brief };

// Joins all the faults with "; " so that a file takes one error line however many it has: two
// faults come out as "first; second".
void reportErrors(std::FILE* err, const media::KxReport& report) {
  std::string line;
  for (const std::string& error : report.errors) line += (line.empty() ? "" : "; ") + error;
  cmdline::printError(err, report.name, line);
}

// Running out of memory on one file becomes a report that carries the error, so the loop in
// infoCommand treats it like any other report and goes on to the next file.
media::KxReport inspect(const std::string& name) {
  try {
    // Found as compile finds a script: sq.kx is SQ.KX.
    return media::inspectKxFile(pathFromUtf8(platform::findInputFile(name)));
  } catch (const std::bad_alloc&) {
    media::KxReport report;
    report.name = name;
    report.errors.push_back("not enough memory to read it");
    return report;
  }
}

}  // namespace

// As constinit demands, this is built at compile time. The exit statuses it promises are those
// infoCommand returns.
constinit const cmdline::CommandDescription kInfoCommand{
    .name = "info",
    .operands = "FILE.KX...",
    .summary = "show what KX files hold",
    .about = "Shows the head of each KX file, checks its size against what the head\n"
             "announces and disassembles its play sequence into script lines, which\n"
             "compile to the same words when pasted into a script. Words no script can\n"
             "produce are shown as tokens beginning with '?', which do not compile.",
    .options = kInfoOptions,
    .epilogue = "Only regular files are read (a FIFO or a device is refused at once), and\n"
                "of them only the head and the sequence; '-' reads standard input, which may\n"
                "be a pipe. The exit status is 0 when every file is sound, 1 when one is not\n"
                "or the output cannot be written, 64 for a usage error.",
};

int infoCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  int endStatus = 0;
  const std::optional<cmdline::Arguments> parsed = cmdline::argumentsToRun(kInfoCommand, args, out, err, endStatus);
  if (!parsed) return endStatus;
  const cmdline::Arguments& arguments = *parsed;
  // Said twice is said once; only the two modes together conflict.
  if (arguments.given("json") && arguments.given("brief")) {
    return cmdline::usageError(err, kInfoCommand, "--json and --brief exclude each other");
  }
  // The order of the tests does not matter, as both options together have just been refused.
  const InfoMode mode = arguments.given("json") ? InfoMode::Json : arguments.given("brief") ? InfoMode::Brief : InfoMode::Full;
  const bool timeline = arguments.given("timeline");
  media::PlayOptions play;
  // Read even without --timeline, because `speedGiven` is what shows that --fps or --tick was
  // given without it.
  if (std::string error = cmdline::readPlayOptions(kInfoCommand, arguments, play); !error.empty()) return cmdline::usageError(err, kInfoCommand, error);
  if (timeline && mode == InfoMode::Brief) return cmdline::usageError(err, kInfoCommand, "--timeline needs the whole file, not --brief");
  // Refused rather than ignored: without --timeline the speed would change nothing in the output.
  if (play.speedGiven && !timeline) return cmdline::usageError(err, kInfoCommand, "--fps and --tick go with --timeline");
  if (arguments.operands.empty()) return cmdline::usageError(err, kInfoCommand, "no KX file named");

  // Once set to 1 it stays so: a sound file after an unsound one does not bring it back to 0.
  int status = 0;
  bool first = true;
  for (const std::string& name : arguments.operands) {
    const media::KxReport report = inspect(name);
    if (!report.sound()) status = 1;
    switch (mode) {
      case InfoMode::Json: {
        // Names and texts that are not UTF-8 are replaced rather than
        // aborting the whole listing.
        nlohmann::ordered_json object = kxInfoJson(report);
        // With --timeline the key is present for each file, and is null when the report has no
        // file to play.
        if (timeline) object["timeline"] = report.file ? timelineJson(*report.file, play.speed) : nullptr;
        std::string line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::fprintf(out, "%s\n", line.c_str());
        break;
      }
      case InfoMode::Brief:
        // An unsound file gets no brief line and shows up only on `err`, whereas the JSON mode
        // prints an object for it as well.
        if (report.sound()) std::fputs(kxBriefLine(report).c_str(), out);
        break;
      case InfoMode::Full: {
        // A file whose head is sound but whose body is not still shows its head.
        bool headSound = report.header && kx::checkKxHeader(*report.header, ~0ull, nullptr) ==
                                              kx::KxFault::None;
        // This is a weaker test than sound(), so a file can be shown here and still set the status
        // to 1 and have its errors printed below.
        if (headSound) {
          // `first` is cleared only once something has been printed. If the first file shows
          // nothing, the second still starts without a blank line.
          if (!first) std::fputc('\n', out);
          std::fputs(kxInfoText(report).c_str(), out);
          if (timeline && report.file) std::fputs(timelineText(*report.file, play.speed, play.speedGiven).c_str(), out);
          first = false;
        }
        break;
      }
    }
    // Flushing after each file puts its text ahead of its error line when both streams go to the
    // same place. It also ends the run at the first failed write, instead of reading the remaining
    // files for nothing.
    if (!cmdline::flushed(out)) return cmdline::outputFailed(err, kInfoCommand);
    if (!report.sound()) reportErrors(err, report);
  }
  return status;
}

int runInfoCommand(std::span<char* const> args) { return infoCommand(args, stdout, stderr); }

}  // namespace kinetor::cli
