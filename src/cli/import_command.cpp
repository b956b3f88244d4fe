// `kinetor import [--format F] [--palette FILE] -o SCREEN.SCI IMAGE...`: one
// screen file from PNG images, written beside its name and put in place
// whole. The colour rules are in screen_import.cpp.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "cmdline/messages.h"
#include "cmdline/printable.h"
#include "cli/commands.h"
#include "cli/import_command.h"
#include "cmdline/play_arguments.h"
#include "cli/progress_reporter.h"
#include "media/animation_writer.h"
#include "media/play_export.h"
#include "media/kx_export.h"
#include "media/png_reading.h"
#include "media/replacement_output.h"
#include "media/screen_import.h"
#include "core/ascii.h"
#include "kx/kx_reader.h"
#include "platform/image_codec.h"
#include "platform/platform.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;

// Turns the images named on the command line into one screen file, or into an animation's script
// with its screen files. importCommand parses the arguments, lets the output name's extension
// choose between the two and refuses options that belong to the other. importImages decodes the
// palette and the PNG images itself, has media::composeScreen lay them out and writes the result
// through a ReplacementOutput, which must be committed. importAnimation only fills in
// media::AnimationImportOptions and leaves the reading and writing to the engine. The functions
// that read a file print their own error and return an empty optional, so a caller adds no message
// and just returns 1.
constexpr cmdline::Option kImportOptions[] = {
    {"output", 'o', "FILE", "the screen file (.SCI) or the animation's script (.KXS)\nto write (required)"},
    {"format", 0, "large|medium|small",
     "the screen's layout: one 320x200 image, one to four of\n160x100, one to sixteen of 80x50 (default: from the\nfirst image's size)",
     true},
    {"palette", 0, "FILE", "put every image onto this palette (a .SCI, an indexed\n.PNG or a GIMP .gpl): exact where a colour is in it,\nelse the nearest (a screen file only)"},
    {"dither", 0, "none|ordered|diffusion",
     "how colours are mixed when there are more than a palette\nholds: none (the nearest colour), ordered (a fixed\npattern) or diffusion (Floyd-Steinberg); default none",
     true},
    {.name = "fps", .value = "N", .help = "frames a second the animation will play at (default 10)", .lowest = 1,
     .highest = kx::kFastestFps},
    {.name = "tick", .value = "MS", .help = "milliseconds a tick of D lasts in that play (default 10)", .lowest = 1,
     .highest = kx::kLongestTickMs},
    {"delay", 0, "MS", "how long each PNG image is shown (default one frame\ntime)"},
    {"resize", 0, "", "fit images of another size: shrink larger ones, grow\nsmaller ones by a whole factor"},
    {"sheet", 0, "COLSxROWS", "cut each image into a grid of cells, left to right,\nthen top to bottom"},
    {"cell", 0, "WxH", "cut each image into cells of this size"},
    {"frames", 0, "A-B", "take only the images A to B (from 1; A- to the last)"},
    {"sheet-data", 0, "FILE.json", "cut each image where this JSON's frames say, with\ntheir durations (json-array or json-hash layout)"},
    {"title", 0, "TEXT", "the animation's title (default: the script's name)"},
    {.name = "jobs", .value = "N",
     .help = "map the images onto the palette on N threads ({range};\ndefault one for each processor it may use); the files\nare the same",
     .lowest = 1, .highest = media::kMostJobs},
    {"quiet", 'q', "", "say nothing on standard output and show no progress"},
};

// Options that only an animation takes.
constexpr std::string_view kAnimationOnly[] = {"fps", "tick", "delay", "resize", "sheet", "cell",
                                              "frames", "sheet-data", "title", "jobs"};

// A palette PNG is read whole: larger than this is no palette.
constexpr int kLargestPalettePng = 4096;
// A .gpl of 256 colours with long names is far below this.
constexpr std::uint64_t kLargestGimpPalette = 1 << 20;
// A PNG of 320x200 pixels, 16-bit RGBA stored without compression, is half a
// MiB; what a pipe may give is far above that.
constexpr std::uint64_t kLargestImageFile = platform::kPipeReadLimit;

// The result is false every time; the callers here ignore it and return their own nullopt or exit
// status after the message.
bool fail(std::FILE* err, const std::string& name, const std::string& what) {
  cmdline::printError(err, name, what);
  return false;
}

// Upper case lets one comparison serve every spelling: pal.gpl and PAL.Gpl both give ".GPL". A
// name without a dot gives an empty string, and so does a file called just ".gpl", since
// std::filesystem takes a leading dot as part of the stem.
std::string extensionOf(const fs::path& path) {
  std::string extension = utf8FromPath(path.extension());
  return upperAscii(extension);
}

// The whole file, read as every input is: a regular file or, for "-",
// standard input; none, said on `err`, when it cannot be read or is larger
// than `limit` ("far too large for `what`").
std::optional<std::vector<std::uint8_t>> readWhole(const std::string& name, std::uint64_t limit, const char* what,
                                                   std::FILE* err) {
  std::string error;
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(name, error);
  if (!in) {
    fail(err, name, error);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  // The two failures differ in where the text comes from: a read error is worded by the source
  // itself, while the size message is built from `what`, as in "not a PNG palette: far too large".
  switch (kx::readToEnd(*in, limit, bytes)) {
    case kx::WholeRead::Read:
      return bytes;
    case kx::WholeRead::ReadError:
      fail(err, name, in->error());
      return std::nullopt;
    case kx::WholeRead::TooLarge:
      fail(err, name, std::string("not ") + what + ": far too large");
      return std::nullopt;
  }
  // Reached only by a value the switch does not name; the caller then gets none without a message.
  return std::nullopt;
}

// The extension alone picks the reader; the contents are not probed. Whichever it is, the result
// is the same Palette6, so importImages need not know where it came from. Every way out without a
// palette has printed its reason first.
std::optional<media::Palette6> readPalette(const fs::path& path, std::FILE* err) {
  const std::string name = utf8FromPath(path);
  const std::string extension = extensionOf(path);
  // extensionOf has made the extension upper case, so what it is compared with, here and below,
  // must be upper case too.
  if (extension == kx::kScreenFileExtension) {
    std::string error;
    const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(name, error);
    if (!in) {
      fail(err, name, error);
      return std::nullopt;
    }
    kx::ScreenReadResult read = kx::readScreenFile(*in);
    if (!read.file) {
      fail(err, name, read.message);
      return std::nullopt;
    }
    // A span of fixed size built from a pointer does not check the length: the palette must hold
    // at least kPaletteSize bytes, and it is touched only once readScreenFile has returned a file.
    return media::paletteFromScreenFile(std::span<const std::uint8_t, kx::kPaletteSize>(read.file->palette.data(), kx::kPaletteSize));
  }
  if (extension == ".PNG") {
    const std::optional<std::vector<std::uint8_t>> bytes = readWhole(name, kLargestImageFile, "a PNG palette", err);
    if (!bytes) return std::nullopt;
    platform::PngReadResult read = media::readCheckedPng(*bytes, kLargestPalettePng, kLargestPalettePng);
    if (!read.image) {
      fail(err, name, read.error);
      return std::nullopt;
    }
    // A PNG that decodes well can still hold no palette, as an RGB one does. It is refused here
    // rather than having its colours collected.
    if (!read.image->indexed) {
      fail(err, name, "has no palette: give an indexed PNG, a screen file or a GIMP palette");
      return std::nullopt;
    }
    return media::paletteFromRgb8(read.image->palette);
  }
  if (extension == ".GPL") {
    const std::optional<std::vector<std::uint8_t>> bytes = readWhole(name, kLargestGimpPalette, "a GIMP palette", err);
    if (!bytes) return std::nullopt;
    const std::string text(bytes->begin(), bytes->end());
    std::string error;
    std::optional<media::Palette6> palette = media::parseGimpPalette(text, error);
    // An empty result is returned just as a full one is: the message is all that a failure adds
    // here.
    if (!palette) fail(err, name, error);
    return palette;
  }
  fail(err, name, "is no palette file: give a .SCI, .PNG or .gpl file");
  return std::nullopt;
}

// Reads one operand for a screen file. The bounds given to the decoder are those of a whole
// screen, not of the chosen format, because the format may still have to be found from the first
// image's size. Animations do not come through here: the engine gets their file names.
std::optional<platform::PngImage> readImage(const std::string& name, std::FILE* err) {
  const std::optional<std::vector<std::uint8_t>> bytes = readWhole(name, kLargestImageFile, "a PNG of a screen", err);
  if (!bytes) return std::nullopt;
  platform::PngReadResult read = media::readCheckedPng(*bytes, kx::kScreenWidth, kx::kScreenHeight);
  if (!read.image) {
    fail(err, name, read.error);
    return std::nullopt;
  }
  // The move is needed: `read.image` is a member, which a return statement does not move by
  // itself, so without it all the pixels would be copied.
  return std::move(read.image);
}

// An unknown word gives none, without a message. The case of the word does not matter.
std::optional<kx::ImageFormat> formatNamed(const std::string& word) {
  for (kx::ImageFormat format : {kx::Large, kx::Medium, kx::Small}) {
    if (equalsIgnoringCase(kx::formatKeyword(format), word)) return format;
  }
  return std::nullopt;
}

// "is the same file as the image a.png" when the output would replace one
// of the files read, else empty.
std::string sameAsAnInput(const std::string& output, const cmdline::Arguments& arguments) {
  // Called just before the output is opened, when every input has been read. With `-o SHOT.SCI
  // --palette SHOT.SCI` it returns "is the same file as the palette file SHOT.SCI", and the caller
  // stops there. An operand "-" is passed over because it means standard input, not a file of that
  // name.
  if (const std::optional<std::string> palette = arguments.value("palette")) {
    if (platform::sameHostFile(output, *palette)) return "is the same file as the palette file " + cmdline::printableName(*palette);
  }
  for (const std::string& image : arguments.operands) {
    if (image != "-" && platform::sameHostFile(output, image)) return "is the same file as the image " + cmdline::printableName(image);
  }
  return {};
}

// Reads the images and writes the screen file OUTPUT from them.
int importImages(const cmdline::Arguments& arguments, const std::string& output, std::FILE* out, std::FILE* err) {
  // Stays empty without --palette, and composeScreen is handed the empty optional. The palette is
  // read before the images, so a bad one ends the command before any image is decoded.
  std::optional<media::Palette6> palette;
  if (const std::optional<std::string> file = arguments.value("palette")) {
    palette = readPalette(pathFromUtf8(*file), err);
    if (!palette) return 1;
  }
  // All images are decoded and kept in memory before anything is composed. The first that cannot
  // be read ends the command, and as each operand adds exactly one image, operand i and image i
  // belong together.
  std::vector<platform::PngImage> images;
  for (const std::string& name : arguments.operands) {
    std::optional<platform::PngImage> image = readImage(name, err);
    if (!image) return 1;
    images.push_back(std::move(*image));
  }
  std::optional<kx::ImageFormat> format;
  if (const std::optional<std::string> word = arguments.value("format")) {
    format = formatNamed(*word);
  } else {
    // Only the first image decides: one of 160x100 chooses the layout of up to four images, while
    // one of 100x100 fits none and is reported with its size. The others are not compared with it
    // here but go to composeScreen along with the format.
    format = media::formatForSize(images.front().width, images.front().height);
    if (!format) {
      fail(err, arguments.operands.front(),
           "is " + std::to_string(images.front().width) + "x" + std::to_string(images.front().height) +
               ", the size of no image of a screen (320x200, 160x100 or 80x50)");
      return 1;
    }
  }
  std::vector<media::NamedImage> named;
  // `named` holds pointers into `images`, so that vector must be complete by now and must not grow
  // afterwards: a push_back could move its elements and leave the pointers dangling.
  for (std::size_t i = 0; i < images.size(); ++i) named.push_back({arguments.operands[i], &images[i]});
  // Two defaults in a row: no --dither becomes the word "none", and a word that ditherNamed does
  // not know becomes Dither::None.
  const media::Dither dither = media::ditherNamed(arguments.value("dither").value_or("none")).value_or(media::Dither::None);
  const media::ImportResult result = media::composeScreen(*format, named, palette, dither);
  // Printed before the result is tested, so warnings are seen even when no screen came of the
  // images.
  for (const std::string& warning : result.warnings) std::fprintf(err, "kinetor: warning: %s\n", warning.c_str());
  if (!result.screen) {
    // `about` names what the error is about, when there is such a thing; if it is empty the error
    // is put down to the output file.
    fail(err, result.about.empty() ? output : result.about, result.error);
    return 1;
  }

  if (const std::string same = sameAsAnInput(output, arguments); !same.empty()) {
    fail(err, output, same + "; nothing written");
    return 1;
  }
  media::ReplacementOutput file(output);
  if (!file.opened()) {
    fail(err, output, "cannot write: " + file.error());
    return 1;
  }
  const media::ImportedScreen& screen = *result.screen;
  // The order of the three writes is the file's layout: zeros up to kScreenFilePaletteOffset, so
  // that the palette begins exactly there, then the palette, then the pixels.
  file.write(std::string(kx::kScreenFilePaletteOffset, '\0'));
  file.write(screen.palette.values);
  file.write(screen.pixels);
  // A sourceColours of 0 means that nothing was reduced and adds no text; 300 would add " (reduced
  // from 300)".
  const std::string reduced = screen.sourceColours ? " (reduced from " + std::to_string(screen.sourceColours) + ")" : "";
  // Had before the file is put in place: nothing after that may run short.
  const std::string shownName = cmdline::printableName(output);
  // An empty string is success. Leaving before this point returns without having committed the
  // output.
  if (std::string error = file.commit(); !error.empty()) {
    fail(err, output, "cannot write: " + error + "; nothing written");
    return 1;
  }
  if (!arguments.given("quiet")) {
    // The size shown is the first image's. Four images of 160x100 with 37 colours give "SHOT.SCI:
    // wrote 4 images of 160x100, 37 colours".
    std::fprintf(out, "%s: wrote %zu %s of %dx%d, %d %s%s\n", shownName.c_str(), images.size(),
                 images.size() == 1 ? "image" : "images", images.front().width, images.front().height, screen.colours,
                 screen.colours == 1 ? "colour" : "colours", reduced.c_str());
  }
  return 0;
}


// Chooses between the two kinds of import, so anim.kxs and ANIM.KXS must both count as scripts.
bool isScriptName(const std::string& name) { return equalsIgnoringCase(utf8FromPath(pathFromUtf8(name).extension()), kx::kScriptExtension); }

// The whole text must be the number, and both bounds are allowed. "250" gives 250. "12x" is
// refused because reading stops before the end, "+5" and " 5" because from_chars takes neither a
// plus sign nor a space, and a number too big for an int because from_chars reports it as out of
// range.
std::optional<int> wholeNumber(const std::string& text, int lowest, int highest) {
  int number = 0;
  const auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || fault != std::errc() || stop != text.data() + text.size() || number < lowest || number > highest) {
    return std::nullopt;
  }
  return number;
}

// "WALKIN01.SCI to WALKIN03.SCI", or the one name.
std::string nameSpan(const std::vector<std::string>& names) {
  // There must be at least one name, as front() of an empty vector is undefined. Names between the
  // first and the last are not shown.
  return names.size() == 1 ? names.front() : names.front() + " to " + names.back();
}

// The options of an animation turned into the engine's, or a usage error.
std::string animationOptions(const cmdline::Arguments& arguments, media::AnimationImportOptions& options) {
  // An empty string means success. The first fault ends the reading and leaves `options` half
  // filled, so the caller must not use them after an error.
  options.sources.files = arguments.operands;
  if (const auto word = arguments.value("format")) options.sources.format = formatNamed(*word);
  media::PlayOptions play;
  if (std::string error = cmdline::readPlayOptions(kImportCommand, arguments, play); !error.empty()) return error;
  options.speed = play.speed;
  options.jobs = play.jobs;
  // Dereferenced without a test: the word must already be one that ditherNamed knows when it gets
  // here.
  if (const auto word = arguments.value("dither")) options.dither = *media::ditherNamed(*word);
  if (const auto text = arguments.value("delay")) {
    // The upper bound is 6,500,000 ms, or 6500 seconds. The message below spells out both bounds,
    // so a change here must be made there too.
    options.sources.delayMs = wholeNumber(*text, 1, 6500 * 1000);
    if (!options.sources.delayMs) return "--delay wants a whole number of milliseconds from 1 to 6500000, not '" + cmdline::printableName(*text) + "'";
  }
  options.sources.resize = arguments.given("resize");
  // Each option given counts as 1, so `--sheet 4x4 --cell 80x50` adds up to 2 and is refused,
  // while one or none passes.
  if (arguments.given("sheet") + arguments.given("cell") + arguments.given("sheet-data") > 1) {
    return "--sheet, --cell and --sheet-data each say where the frames are: give one of them";
  }
  if (const auto text = arguments.value("sheet")) {
    options.sources.sheet = media::parseGridSize(*text);
    if (!options.sources.sheet) return "--sheet wants COLSxROWS, such as 4x4, not '" + cmdline::printableName(*text) + "'";
  }
  if (const auto text = arguments.value("cell")) {
    // The same parser serves --sheet and --cell, but the numbers differ in meaning: there 4x4
    // counts columns and rows, here 80x50 is a size in pixels. That is why they go into separate
    // fields.
    options.sources.cell = media::parseGridSize(*text);
    if (!options.sources.cell) return "--cell wants WxH in pixels, such as 80x50, not '" + cmdline::printableName(*text) + "'";
  }
  if (const auto text = arguments.value("frames")) {
    options.sources.frames = media::parseFrameRange(*text);
    if (!options.sources.frames) return "--frames wants A-B, A or A-, counted from 1, not '" + cmdline::printableName(*text) + "'";
  }
  // Handed on as they are, empty when not given; neither is checked here.
  options.sources.sheetData = arguments.value("sheet-data");
  options.title = arguments.value("title");
  return {};
}

// Reads the images and writes the animation: the script OUTPUT and its
// screen files.
int importAnimation(const cmdline::Arguments& arguments, const std::string& output, std::FILE* out, std::FILE* err) {
  media::AnimationImportOptions options;
  options.script = pathFromUtf8(output);
  // Faults in the options are found before the engine is called, so a usage error comes before any
  // image is read.
  if (std::string error = animationOptions(arguments, options); !error.empty()) {
    return cmdline::usageError(err, kImportCommand, error);
  }
  const bool quiet = arguments.given("quiet");
  const std::string shown = utf8FromPath(pathFromUtf8(output).filename());
  // The callback holds references to `quiet`, `shown` and `err`, which live in this function. That
  // holds as long as `options` is used only during the call below and the callback is not kept
  // beyond it.
  options.progress = [&](const std::string& unit, std::uint64_t total) {
    return progressFor(err, quiet, shown, unit, total);
  };
  const media::AnimationImportResult result = media::importAnimation(options);
  // Printed whether or not anything was written, so warnings appear beside a success too. The
  // failure return below adds no message of its own.
  cmdline::printDiagnostics(err, result.diagnostics);
  if (!result.written) return 1;
  if (!quiet) {
    // The format is dereferenced only here, after `written` has been tested.
    const std::string format(kx::formatKeyword(*result.format));
    std::string line = cmdline::printableName(output) + ": wrote " + std::to_string(result.images) +
                       (result.images == 1 ? " image" : " images");
    // Twelve images of 160x100 with nine different ones need three screens, as each holds four:
    // the line then says "12 images (9 different) on 3", the format, and the first and last screen
    // names. When all twelve differ the bracket is left out.
    if (result.distinct != result.images) line += " (" + std::to_string(result.distinct) + " different)";
    line += " on " + std::to_string(result.screens.size()) + " " + format +
            (result.screens.size() == 1 ? " screen, " : " screens, ") + cmdline::printableName(nameSpan(result.screens)) +
            ", " + std::to_string(result.colours) + (result.colours == 1 ? " colour" : " colours") +
            (result.quantised ? " (reduced from " + std::to_string(result.sourceColours) + ")" : "");
    if (!result.dropped.empty()) line += "; removed " + cmdline::printableName(nameSpan(result.dropped)) + ", no longer used";
    std::fprintf(out, "%s\n", line.c_str());
  }
  return 0;
}
}  // namespace

// constinit makes the compiler refuse this table unless it can be built at compile time, so it is
// ready before any code runs. The help text repeats facts of the code above, such as the order of
// the file's parts and the exit statuses, and must change with them.
constinit const cmdline::CommandDescription kImportCommand{
    .name = "import",
    .operands = "IMAGE...",
    .summary = "make a screen file or a whole animation from images",
    .about = "With -o SCREEN.SCI, writes one screen file from PNG images: a 10-byte head\n"
             "of zeros, the palette as 6-bit values and the 320x200 pixels. The images\n"
             "fill the screen's slots left to right, then top to bottom; slots with no\n"
             "image and transparent pixels are colour 0.\n"
             "\n"
             "With -o ANIM.KXS, makes a whole animation from PNG images, animated GIFs\n"
             "or sprite sheets: the script and its screen files beside it (ANIM01.SCI,\n"
             "ANIM02.SCI, ...), which kinetor compile turns into a KX file showing the\n"
             "images in order, each for its time (a GIF's delays, the sheet data's\n"
             "durations, --delay, or one frame time) at --fps and --tick. Identical\n"
             "images are stored once. A screen file's name already taken by another\n"
             "file is refused; the screens of the script being replaced are replaced.\n"
             "\n"
             "Indexed images that share one palette keep their indices; other colours\n"
             "are mapped exactly when 256 entries hold them, else reduced to one\n"
             "palette for all the images (Wu's quantiser refined by k-means).",
    .options = kImportOptions,
    .epilogue = "Every file is written beside its name and put in place together with the\n"
                "others: on any failure the old ones stay as they were. The exit status is\n"
                "0 when they were written, 1 when not, 64 for a usage error.",
};

// The checks run from the general to the particular, and all of them come before any image or
// palette is opened. Parsing may already have ended the command; then there are no arguments and
// `endStatus` is the exit status to return.
int importCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  int endStatus = 0;
  const std::optional<cmdline::Arguments> parsed = cmdline::argumentsToRun(kImportCommand, args, out, err, endStatus);
  if (!parsed) return endStatus;
  const cmdline::Arguments& arguments = *parsed;
  const std::optional<std::string> output = arguments.value("output");
  if (!output) {
    return cmdline::usageError(err, kImportCommand, "needs the file to write, -o SCREEN.SCI or -o ANIM.KXS");
  }
  // The files are put in place whole, which standard output cannot be; '-'
  // would otherwise become a file of that name.
  if (*output == "-") {
    return cmdline::usageError(err, kImportCommand, "writes files, not standard output: -o SCREEN.SCI or -o ANIM.KXS");
  }
  // importImages relies on this test: it uses the first operand and the first image without asking
  // whether there is one.
  if (arguments.operands.empty()) return cmdline::usageError(err, kImportCommand, "no image named");
  // A script names its screen files without extension and reads NAME.SCI:
  // any other name is of no use, and '-o b.png a.png' would destroy a frame.
  const bool animation = isScriptName(*output);
  if (!animation && !media::isScreenFileName(*output)) {
    return cmdline::usageError(err, kImportCommand,
                               "'" + cmdline::printableName(*output) +
                                   "' is neither a screen file nor a script: its name must end in .SCI or .KXS");
  }
  if (!animation) {
    // The option named in the error is the first in the order of kAnimationOnly, not of the
    // command line: `--tick 5 --fps 10` with a screen file complains of --fps. An option added for
    // animations alone must be put in that list as well, or it would be accepted here and have no
    // effect.
    for (std::string_view option : kAnimationOnly) {
      if (arguments.given(option)) {
        return cmdline::usageError(err, kImportCommand,
                                   "--" + std::string(option) + " is for an animation, -o ANIM.KXS");
      }
    }
  } else if (arguments.given("palette")) {
    return cmdline::usageError(err, kImportCommand, "--palette is for a screen file, -o SCREEN.SCI");
  }
  // Out of memory is the command's own failure, never an abort: nothing is
  // in place yet, so nothing has been written.
  try {
    // Both functions return the exit status itself. The try covers all of their work, decoding
    // included, so running out of memory at any image ends in the message below.
    return animation ? importAnimation(arguments, *output, out, err) : importImages(arguments, *output, out, err);
  } catch (const std::bad_alloc&) {
    fail(err, *output, "not enough memory to import the images; nothing written");
    return 1;
  }
}

int runImportCommand(std::span<char* const> args) { return importCommand(args, stdout, stderr); }

}  // namespace kinetor::cli
