#include "play/play_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>

#include "cmdline/diagnostic_printer.h"
#include "cmdline/messages.h"
#include "compiler/compiler.h"
#include "compiler/file_probe.h"
#include "core/author_setting.h"
#include "core/utf8_path.h"
#include "dos/critical_error.h"
#include "media/kx_report.h"
#include "kx/kx_reader.h"
#include "kx/timeline.h"
#include "platform/platform.h"
#include "play/play_renderer.h"
#include "play/fit.h"
#include "play/frame_cache.h"
#include "play/player.h"
#include "play/play_options.h"

namespace kinetor::play {
namespace {

// A terminal that answers nothing to the device attributes query costs this
// once, at the start.
constexpr int kDeviceAttributesWaitMs = 200;
// Kitty keeps pictures until they are deleted, the alternate screen or not.
constexpr std::string_view kKittyCleanUp = "\x1b_Ga=d,d=A,q=2\x1b\\";

// Opened as info and export open theirs: a FIFO or a device is refused at
// once rather than waited on.
std::optional<kx::KxFile> readPlayable(const std::string& name, std::string& error) {
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(name, error);
  if (!in) return std::nullopt;
  kx::KxReadResult read = kx::readKxFile(*in);
  if (!read.file) error = media::kxReadFailure(name, read);
  return std::move(read.file);
}

// A script is compiled in memory, from within its own folder as compile
// compiles it, and nothing is written; its faults are printed as compile
// prints them, and `status` becomes compile's status for the first.
std::optional<kx::KxFile> compileInMemory(const std::string& name, int& status, std::string* diagnostic = nullptr) {
  std::error_code ec;
  const std::filesystem::path start = std::filesystem::current_path(ec);
  const std::filesystem::path whole = std::filesystem::absolute(pathFromUtf8(name), ec);
  std::unique_ptr<dos::DosServices> dos = platform::makeHostDos();
  Session session;
  session.language = cmdline::languageFromLocale();
  const dos::CriticalErrorGuard handler = dos::installCriticalErrorHandler(*dos, session);
  const auto state = std::make_unique<compiler::CompilerState>();
  state->language = session.language;
  // As compile names the author: from $KINETOR_AUTHOR.
  std::size_t authorLength = 0;
  const char* fromEnvironment = platform::environmentVariable(kAuthorVariable.data());
  const std::string author =
      cutAuthorName(fromEnvironment ? fromEnvironment : "", &platform::localeEncoding, &authorLength);
  compiler::setAuthorName(*state, author, authorLength);
  MessageCode code = FileNotFound;
  std::string bytes;
  const platform::ScriptLookup script = platform::enterScriptDirectoryOf(utf8FromPath(whole));
  if (script.name) {
    code = compiler::compileScriptInMemory(*state, *dos, *script.name, bytes);
  } else {
    state->diagnostic.detail = compiler::faultText(state->language, script.fault, compiler::Detail::NoSuchFile);
  }
  std::filesystem::current_path(start, ec);
  if (code != NoMessage) {
    const bool colour = !diagnostic && cmdline::wantsColour(cmdline::ColourChoice::Auto, 2);
    const std::string said = cmdline::formatDiagnostic(name, errorText(state->language, code), state->diagnostic, colour);
    if (diagnostic) {
      *diagnostic = said;
    } else {
      std::fputs(said.c_str(), stderr);
    }
    if (status == 0) status = code;
    return std::nullopt;
  }
  std::istringstream in(bytes);
  return std::move(kx::readKxFile(in).file);
}

EnvironmentHints environmentHints(int terminfoColours) {
  EnvironmentHints hints;
  hints.colorterm = platform::environmentVariable("COLORTERM");
  hints.kittyWindowId = platform::environmentVariable("KITTY_WINDOW_ID");
  hints.termProgram = platform::environmentVariable("TERM_PROGRAM");
  hints.tmux = platform::environmentVariable("TMUX");
  hints.sty = platform::environmentVariable("STY");
  hints.terminfoColours = terminfoColours;
  return hints;
}

// The frame the Nth show puts on view; none when the play has fewer shows.
std::optional<int> nthShownFrame(const kx::KxFile& file, std::uint64_t n) {
  kx::TimelineCursor cursor(file.sequence, kx::frameLimit(file.header));
  for (std::uint64_t number = 1;; ++number) {
    const std::optional<kx::Show> show = cursor.next();
    if (!show) return std::nullopt;
    if (number == n) return show->frame;
  }
}

int printFrame(const PlayableFile& playable, const PlayCommandOptions& options, PlayRenderer& renderer) {
  const std::optional<int> frame = nthShownFrame(playable.file, *options.frame);
  if (!frame) {
    const std::uint64_t shows = kx::summarizeTimeline(playable.file.sequence, kx::frameLimit(playable.file.header)).shows;
    cmdline::printError(stderr, playable.name,
                        "there is no frame " + std::to_string(*options.frame) + ": the play shows " + std::to_string(shows) +
                            (shows == 1 ? " frame" : " frames"));
    return 1;
  }
  const std::optional<terminal::WindowSize> window = platform::standardOutputWindowSize();
  const terminal::WindowSize size = window.value_or(terminal::WindowSize{});
  TerminalTraits traits = announcedTraits(renderer.databaseTraits(platform::processEnvironment()), environmentHints(0), "");
  Graphics graphics = chooseGraphics(options.graphics, traits);
  // A pipe gets symbols unless something else is asked for by name.
  if ((!window && options.graphics == GraphicsRequest::Auto) || !renderer.drawsImages()) {
    graphics.pixels = PixelMode::Symbols;
  }

  const CellSize cell = cellSizeOf(size);
  const auto format = std::min<int>(playable.file.header.format, kx::Small);
  // A row is left for the prompt behind it.
  const Placement placement =
      fitPicture(size.columns, std::max(size.rows - 1, 1), cell, options.scale, kx::kImageWidth[format]);
  const PictureFormat pictureFormat{graphics, placement.columns, placement.rows, cell};
  const Picture picture = renderer.render(frameImage(playable.file, *frame), pictureFormat);
  std::string bytes = picture.image;
  if (graphics.pixels == PixelMode::Symbols) bytes = symbolLines(picture.symbols, graphics.colours);
  bytes += "\x1b[0m\n";
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kinetor play: cannot write the frame: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int play(const std::vector<PlayableFile>& files, const PlayCommandOptions& options, PlayRenderer& renderer,
         PlayFeed* feed = nullptr, std::string_view command = "play") {
  const TerminalTraits database = renderer.databaseTraits(platform::processEnvironment());
  // Kitty is known from the environment alone, before the terminal is opened
  // with what it must clean up.
  const Graphics expected = chooseGraphics(options.graphics, announcedTraits(database, environmentHints(0), ""));
  terminal::RawTerminalOptions terminalOptions;
  if (expected.pixels == PixelMode::Kitty) terminalOptions.cleanUp = kKittyCleanUp;

  std::string error;
  std::unique_ptr<terminal::RawTerminal> terminal = platform::openPlatformRawTerminal(terminalOptions, error);
  if (!terminal) {
    std::fprintf(stderr, "kinetor %s: %s\n", std::string(command).c_str(), error.c_str());
    return 1;
  }
  const EnvironmentHints hints = environmentHints(terminal->colours());
  TerminalTraits traits = announcedTraits(database, hints, "");
  // Only the device attributes tell a sixel terminal that keeps xterm's TERM.
  if (options.graphics == GraphicsRequest::Auto && !traits.kitty && !traits.sixel) {
    traits = announcedTraits(database, hints, terminal->deviceAttributes(kDeviceAttributesWaitMs));
  }
  Graphics graphics = chooseGraphics(options.graphics, traits);
  // Kitty chosen now, without the clean-up armed, would leave pictures behind.
  if (graphics.pixels == PixelMode::Kitty && expected.pixels != PixelMode::Kitty) graphics.pixels = PixelMode::Symbols;
  if (!renderer.drawsImages()) graphics.pixels = PixelMode::Symbols;

  if (feed) feed->attach(terminal.get());
  const std::vector<std::string> warnings = runPlayer(files, options, graphics, *terminal, renderer, feed);
  if (feed) feed->attach(nullptr);
  terminal.reset();
  for (const std::string& warning : warnings) std::fprintf(stderr, "kinetor: %s\n", warning.c_str());
  return 0;
}

int runPlay(std::span<char* const> args) {
  PlayCommandOptions options;
  std::string error;
  if (!parsePlayArguments(args, options, error)) {
    return cmdline::usageError(stderr, kPlayCommand, error);
  }
  if (options.help) {
    std::fputs(cmdline::helpText(kPlayCommand).c_str(), stdout);
    return 0;
  }
  // Every file is read before the terminal is touched: bad input leaves it as it was.
  std::vector<PlayableFile> files;
  bool sound = true;
  int status = 0;
  for (const std::string& given : options.files) {
    if (cmdline::isScriptName(given)) {
      std::optional<kx::KxFile> file = compileInMemory(given, status);
      if (file) files.push_back(PlayableFile{given, std::move(*file)});
      sound = sound && file;
      continue;
    }
    // Found as compile finds a script: sq.kx is SQ.KX.
    const std::string name = platform::findInputFile(given);
    std::optional<kx::KxFile> file = readPlayable(name, error);
    if (!file) {
      cmdline::printError(stderr, name, error);
      sound = false;
      if (status == 0) status = 1;
      continue;
    }
    files.push_back(PlayableFile{name, std::move(*file)});
  }
  if (!sound) return status;

  std::unique_ptr<PlayRenderer> renderer = loadPlayRenderer(error);
  if (!renderer) {
    std::fprintf(stderr, "kinetor play: %s\n", error.c_str());
    return 1;
  }
  if (options.frame) return printFrame(files.front(), options, *renderer);
  return play(files, options, *renderer);
}

}  // namespace

std::optional<kx::KxFile> compileForPlay(const std::string& name, std::string& diagnostic) {
  int status = 0;
  return compileInMemory(name, status, &diagnostic);
}

int playFed(PlayableFile first, const PlayCommandOptions& options, PlayFeed& feed, std::string_view command) {
  std::string error;
  std::unique_ptr<PlayRenderer> renderer = loadPlayRenderer(error);
  if (!renderer) {
    std::fprintf(stderr, "kinetor %s: %s\n", std::string(command).c_str(), error.c_str());
    return 1;
  }
  std::vector<PlayableFile> files;
  files.push_back(std::move(first));
  return play(files, options, *renderer, &feed, command);
}

int runPlayCommand(std::span<char* const> args) {
  try {
    return runPlay(args);
  } catch (const std::bad_alloc&) {
    // The terminal, if it was opened, is given back by now.
    std::fputs("kinetor play: not enough memory\n", stderr);
    return 1;
  }
}

}  // namespace kinetor::play
