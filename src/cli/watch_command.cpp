// `kinetor watch`: compile each script at once, and again whenever the script
// or a screen file it reads changes, until the user ends it. The folders are
// watched through the system's change notification; at each change the
// inputs' times are looked at again, so a save by rename, a screen file added
// to the script or a script written anew are all seen, and the KX file that
// this very compile writes is not taken for a change.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/compile_command.h"
#include "cli/compile_options.h"
#include "cmdline/printable.h"
#include "compiler/compiler.h"
#include "core/try_allocate.h"
#include "core/utf8_path.h"
#include "platform/platform.h"
#include "play/play_command.h"

namespace kinetor::cli {
namespace {

constexpr cmdline::Option kWatchOptions[] = {
    {"lang", 0, "en|it", "language of the messages (default: Italian when the\nlocale is Italian, else English)", true},
    {"author", 0, "NAME", "author written into the KX files, at most 20 characters\n(default: $KINETOR_AUTHOR, else none)"},
    {"color", 0, "auto|always|never", "colour the diagnostics: auto (the default) on a terminal\nthat is not TERM=dumb, unless NO_COLOR is set", true},
    {"werror", 0, "", "make every warning an error: a script with any is not\nwritten"},
    {"deps", 0, "FILE.d", "also write a Make rule for each KX file, naming its script\nand every screen file it read, after each time all compiled"},
    {"play", 0, "", "play the one script's animation in the terminal, replaced\nafter each sound compile; a failed one's fault is shown on\nthe status line and the last good animation plays on"},
};

// What a script's compile depends on, as last seen: the script and each
// screen file it names, with the version of each (none when missing). A
// script not there at all has no inputs.
struct Inputs {
  bool scriptThere = false;
  std::vector<std::pair<std::string, std::optional<dos::DosServices::FileVersion>>> files;
  bool operator==(const Inputs&) const = default;
};

struct Watched {
  std::string name;   // as given
  std::string whole;  // made absolute at the start
  std::optional<Inputs> seen;
  bool compiled = false;  // the latest compile was sound
  std::string result;     // the latest, as shown on a terminal
};

// The script is read only when it was written since it was last read: the
// compiler opens its files for update, as DOS does, and an open for update
// closed is a change to the notification, which would wake the watch again
// and again.
Inputs inputsOf(const Watched& script, dos::DosServices& dos, compiler::CompilerState& state) {
  Inputs inputs;
  const platform::ScriptLookup found = platform::enterScriptDirectoryOf(script.whole);
  if (!found.name) return inputs;
  // Gone since it was found, as when it is removed just now.
  const std::optional<dos::DosServices::FileVersion> written = dos.fileVersion(*found.name);
  if (!written) return inputs;
  inputs.scriptThere = true;
  inputs.files.emplace_back(*found.name, written);
  const Inputs* before = script.seen ? &*script.seen : nullptr;
  if (before && before->scriptThere && before->files.front() == inputs.files.front()) {
    for (std::size_t at = 1; at < before->files.size(); ++at) {
      const std::string& screen = before->files[at].first;
      inputs.files.emplace_back(screen, dos.fileVersion(screen));
    }
    return inputs;
  }
  // A script that cannot be read that far depends on itself alone.
  if (compiler::readScriptInputs(state, dos, *found.name) != NoMessage) return inputs;
  for (int screen = 0; screen < state.screenCount; ++screen) {
    inputs.files.emplace_back(state.imageNames[screen], dos.fileVersion(state.imageNames[screen]));
  }
  return inputs;
}

std::string clockText() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "--:--:--";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
  return text;
}

// What compileScripts wrote, caught in a file of its own.
class CaughtOutput {
 public:
  CaughtOutput() : file_(std::tmpfile()) {}
  ~CaughtOutput() {
    if (file_) std::fclose(file_);
  }
  CaughtOutput(const CaughtOutput&) = delete;
  CaughtOutput& operator=(const CaughtOutput&) = delete;

  std::FILE* file() const { return file_ ? file_ : stderr; }
  std::string text() const {
    std::string all;
    if (!file_) return all;
    std::fflush(file_);
    std::rewind(file_);
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file_)) > 0) all.append(chunk, count);
    return all;
  }

 private:
  std::FILE* file_;
};

class Watch {
 public:
  Watch(const CompileOptions& options, bool redraw, dos::DosServices& dos, compiler::CompilerState& state)
      : options_(options), redraw_(redraw), dos_(dos), state_(state), start_(std::filesystem::current_path()) {
    for (const std::string& file : options.files) {
      std::error_code ec;
      const std::filesystem::path whole = std::filesystem::absolute(pathFromUtf8(file), ec);
      Watched& script = scripts_.emplace_back();
      script.name = file;
      script.whole = ec ? file : utf8FromPath(whole.lexically_normal());
    }
  }

  // The folders of the scripts, each once.
  std::vector<std::string> folders() const {
    std::vector<std::string> all;
    for (const Watched& script : scripts_) {
      std::string folder = utf8FromPath(pathFromUtf8(script.whole).parent_path());
      if (folder.empty()) folder = ".";
      bool known = false;
      for (const std::string& seen : all) known = known || seen == folder;
      if (!known) all.push_back(folder);
    }
    return all;
  }

  // Compiles every script whose inputs changed since it was last looked at;
  // whether any had.
  bool round() {
    bool changed = false;
    for (Watched& script : scripts_) {
      const Inputs now = inputsOf(script, dos_, state_);
      back();
      if (script.seen == now) continue;
      script.seen = now;
      changed = true;
      const std::string time = clockText();
      script.compiled = false;
      if (!now.scriptThere) {
        report(script, time, cmdline::printableName(script.name) + ": the script is missing; waiting for it\n");
        continue;
      }
      report(script, time, compile(script));
    }
    if (changed && options_.dependencies) writeRules();
    if (changed && redraw_) show();
    return changed;
  }

  // Printing nothing more: the player has the terminal.
  void hush() { quiet_ = true; }
  const Watched& first() const { return scripts_.front(); }

 private:
  // The process goes back to where it started: the names are as given there.
  void back() const {
    std::error_code ec;
    std::filesystem::current_path(start_, ec);
  }

  // What the compile of the one script said, "NAME: ok" first when sound.
  std::string compile(Watched& script) {
    CompileOptions one = options_;
    one.files = {script.name};
    one.dependencies.reset();
    CaughtOutput caught;
    script.compiled = compileScripts(one, dos_, caught.file(), colour_) == 0;
    back();
    const std::string said = caught.text();
    return script.compiled ? cmdline::printableName(script.name) + ": ok\n" + said : said;
  }

  // The rules of every KX file, once every script compiled: a compile of
  // all of them, which makes each KX file again as it was.
  void writeRules() {
    for (const Watched& script : scripts_) {
      if (!script.compiled) return;
    }
    CaughtOutput caught;
    compileScripts(options_, dos_, caught.file(), false);
    back();
    const std::string said = caught.text();
    if (said.find(": error: ") != std::string::npos) report(scripts_.front(), clockText(), said);
  }

  // In a pipe one line a compile, each of its lines after the time; on a
  // terminal the latest of every script, the quoted line and caret kept.
  void report(Watched& script, const std::string& time, const std::string& text) {
    script.result = time + " " + text;
    if (redraw_ || quiet_) return;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      if (line.empty() || line.front() == ' ') continue;
      std::printf("%s %s\n", time.c_str(), line.c_str());
    }
    std::fflush(stdout);
  }

  void show() const {
    if (quiet_) return;
    std::string screen = "\x1b[H\x1b[2J";
    for (const Watched& script : scripts_) screen += script.result;
    std::fputs(screen.c_str(), stdout);
    std::fflush(stdout);
  }

  const CompileOptions& options_;
  bool redraw_;
  bool quiet_ = false;
  bool colour_ = false;
  dos::DosServices& dos_;
  compiler::CompilerState& state_;
  std::filesystem::path start_;
  std::vector<Watched> scripts_;

 public:
  void setColour(bool colour) { colour_ = colour; }
};

// The first line of a result, its time taken off: for the status line.
std::string statusNote(const std::string& result) {
  const std::size_t start = result.find(' ');
  std::string line = result.substr(start == std::string::npos ? 0 : start + 1);
  return line.substr(0, line.find('\n'));
}

// The watch goes on in a thread of its own while the player has the
// terminal: each change is compiled as before, to disk, and each sound
// compile, made again in memory, replaces the animation playing.
int watchAndPlay(Watch& watch, platform::FolderWatch& changes) {
  // The player starts with the first sound compile; until then the results
  // are shown as without --play.
  while (!watch.first().compiled) {
    if (changes.wait(-1)) watch.round();
  }
  std::string diagnostic;
  std::optional<kx::KxFile> file = play::compileForPlay(watch.first().name, diagnostic);
  if (!file) {
    std::fputs(diagnostic.c_str(), stderr);
    return 1;
  }
  const std::string name = watch.first().name;
  watch.hush();
  // The status line shows plain text.
  watch.setColour(false);
  play::PlayFeed feed;
  // Held by a round under way; taken for good when the player ends, so that
  // nothing the thread uses goes while it does.
  std::mutex busy;
  std::thread([&] {
    for (;;) {
      if (!changes.wait(-1)) continue;
      const std::lock_guard<std::mutex> lock(busy);
      if (!watch.round()) continue;
      const Watched& script = watch.first();
      if (!script.compiled) {
        feed.note(statusNote(script.result));
        continue;
      }
      std::string fault;
      if (std::optional<kx::KxFile> next = play::compileForPlay(script.name, fault)) {
        feed.offer(play::PlayableFile{script.name, std::move(*next)});
      } else {
        feed.note(fault.substr(0, fault.find('\n')));
      }
    }
  }).detach();
  play::PlayCommandOptions options;
  const int status = play::playFed(play::PlayableFile{name, std::move(*file)}, options, feed, "watch");
  // The terminal is given back by now. The thread, blocked on the watch or
  // on this lock, is ended with the process.
  busy.lock();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace

constinit const cmdline::CommandDescription kWatchCommand{
    .name = "watch",
    .operands = "FILE.KXS...",
    .summary = "compile scripts again whenever they or their screen files change",
    .about = "Compiles each script at once, as compile does, and again whenever the script\n"
             "or a screen file it reads is saved, until Ctrl-C. Into a pipe it prints one\n"
             "line a compile: the time, then the script and ok, or the fault as compile\n"
             "reports it; on a terminal it shows the latest result of each script in\n"
             "place. A compile that fails leaves the KX file as it was. With --play the\n"
             "animation plays in the terminal from the first sound compile on, with the\n"
             "player's keys, and starts again as each later sound compile makes it anew;\n"
             "q or Ctrl-C ends it.",
    .options = kWatchOptions,
    .epilogue = "It runs until it is interrupted. The exit status is 1 when the folders\n"
                "cannot be watched, 64 for a usage error.",
};

int runWatchCommand(std::span<char* const> args) {
  const cmdline::ParsedArguments parsed = cmdline::parseArguments(kWatchCommand, args);
  if (!parsed.error.empty()) return cmdline::usageError(stderr, kWatchCommand, parsed.error);
  const cmdline::Arguments& arguments = parsed.arguments;
  if (arguments.help) {
    std::fputs(cmdline::helpText(kWatchCommand).c_str(), stdout);
    return 0;
  }
  CompileOptions options;
  options.language = languageFromLocale();
  if (auto language = arguments.value("lang")) options.language = *language == "it" ? Language::Italian : Language::English;
  options.author = arguments.value("author");
  if (auto colour = arguments.value("color")) {
    options.colour = *colour == "always" ? ColourChoice::Always : *colour == "never" ? ColourChoice::Never : ColourChoice::Auto;
  }
  options.warningsAreErrors = arguments.given("werror");
  options.dependencies = arguments.value("deps");
  options.files = arguments.operands;
  if (options.files.empty()) return cmdline::usageError(stderr, kWatchCommand, "no script to watch");
  if (arguments.given("play") && options.files.size() > 1) {
    return cmdline::usageError(stderr, kWatchCommand, "--play watches one script");
  }
  if (options.dependencies == "-") {
    return cmdline::usageError(stderr, kWatchCommand, "writes its rules to a file, not standard output: --deps FILE.d");
  }
  for (const std::string& file : options.files) {
    if (!isScriptName(file)) {
      return cmdline::usageError(stderr, kWatchCommand,
                                 "'" + cmdline::printableName(file) + "' is not a script: its name must end in .KXS");
    }
  }

  std::string error;
  std::unique_ptr<platform::FolderWatch> changes = platform::watchFolders(error);
  if (!changes) {
    std::fprintf(stderr, "kinetor watch: %s\n", error.c_str());
    return 1;
  }
  const std::unique_ptr<compiler::CompilerState> state = tryMakeUnique<compiler::CompilerState>();
  if (!state) {
    std::fputs("kinetor watch: not enough memory\n", stderr);
    return 1;
  }
  state->language = options.language;
  std::unique_ptr<dos::DosServices> dos = platform::makeHostDos();
  // A terminal that takes escape sequences shows the latest results in place.
  const bool redraw = platform::streamShowsColour(1);
  Watch watch(options, redraw, *dos, *state);
  // The results go to standard output, in a pipe as on a terminal.
  watch.setColour(wantsColour(options.colour, 1));
  for (const std::string& folder : watch.folders()) {
    if (!changes->add(folder, error)) {
      std::fprintf(stderr, "kinetor watch: %s: %s\n", cmdline::printableName(folder).c_str(), error.c_str());
      return 1;
    }
  }
  watch.round();
  if (arguments.given("play")) return watchAndPlay(watch, *changes);
  for (;;) {
    if (changes->wait(-1)) watch.round();
  }
}

}  // namespace kinetor::cli
