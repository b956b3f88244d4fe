// `kinetor import [--format F] [--palette FILE] -o SCREEN.SCI IMAGE...`: one
// screen file from PNG images, written beside its name and put in place
// whole. The colour rules are in screen_import.cpp.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/messages.h"
#include "cmdline/printable.h"
#include "cli/commands.h"
#include "cli/import_command.h"
#include "media/kx_export.h"
#include "media/kx_report.h"
#include "media/replacement_output.h"
#include "media/screen_import.h"
#include "core/ascii.h"
#include "kx/kx_reader.h"
#include "platform/image_codec.h"
#include "platform/platform.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;

constexpr cmdline::Option kImportOptions[] = {
    {"output", 'o', "SCREEN.SCI", "the screen file to write (required)"},
    {"format", 0, "large|medium|small",
     "the screen's layout: one 320x200 image, one to four of\n160x100, one to sixteen of 80x50 (default: from the\nfirst image's size)",
     true},
    {"palette", 0, "FILE", "put every image onto this palette (a .SCI, an indexed\n.PNG or a GIMP .gpl): exact where a colour is in it,\nelse the nearest"},
};

// A palette PNG is read whole: larger than this is no palette.
constexpr int kLargestPalettePng = 4096;
// A .gpl of 256 colours with long names is far below this.
constexpr std::uintmax_t kLargestGimpPalette = 1 << 20;

bool fail(std::FILE* err, const std::string& name, const std::string& what) {
  cmdline::printError(err, name, what);
  return false;
}

std::string extensionOf(const fs::path& path) {
  std::string extension = path.extension().string();
  return upperAscii(extension);
}

std::optional<media::Palette6> readPalette(const fs::path& path, std::FILE* err) {
  const std::string name = path.string();
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    fail(err, name, "is a directory");
    return std::nullopt;
  }
  const std::string extension = extensionOf(path);
  if (extension == ".SCI") {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      fail(err, name, media::describeOpenFailure(path));
      return std::nullopt;
    }
    kx::ScreenReadResult read = kx::readScreenFile(in);
    if (!read.file) {
      fail(err, name, read.message);
      return std::nullopt;
    }
    return media::paletteFromScreenFile(std::span<const std::uint8_t, kx::kPaletteSize>(read.file->palette.data(), kx::kPaletteSize));
  }
  if (extension == ".PNG") {
    platform::PngReadResult read = platform::readPng(path, kLargestPalettePng, kLargestPalettePng);
    if (!read.image) {
      fail(err, name, read.error);
      return std::nullopt;
    }
    if (!read.image->indexed) {
      fail(err, name, "has no palette: give an indexed PNG, a screen file or a GIMP palette");
      return std::nullopt;
    }
    return media::paletteFromRgb8(read.image->palette);
  }
  if (extension == ".GPL") {
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
      fail(err, name, ec.message());
      return std::nullopt;
    }
    if (size > kLargestGimpPalette) {
      fail(err, name, "not a GIMP palette: far too large");
      return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    std::optional<media::Palette6> palette = media::parseGimpPalette(text, error);
    if (!palette) fail(err, name, error);
    return palette;
  }
  fail(err, name, "is no palette file: give a .SCI, .PNG or .gpl file");
  return std::nullopt;
}

std::optional<platform::PngImage> readImage(const std::string& name, std::FILE* err) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    fail(err, name, "is a directory");
    return std::nullopt;
  }
  platform::PngReadResult read = platform::readPng(name, kx::kScreenWidth, kx::kScreenHeight);
  if (!read.image) {
    fail(err, name, read.error);
    return std::nullopt;
  }
  return std::move(read.image);
}

std::optional<kx::ImageFormat> formatNamed(const std::string& word) {
  for (kx::ImageFormat format : {kx::Large, kx::Medium, kx::Small}) {
    if (equalsIgnoringCase(kx::formatKeyword(format), word)) return format;
  }
  return std::nullopt;
}

// "is the same file as the image a.png" when the output would replace one
// of the files read, else empty.
std::string sameAsAnInput(const std::string& output, const cmdline::Arguments& arguments) {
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
  std::optional<media::Palette6> palette;
  if (const std::optional<std::string> file = arguments.value("palette")) {
    palette = readPalette(*file, err);
    if (!palette) return 1;
  }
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
    format = media::formatForSize(images.front().width, images.front().height);
    if (!format) {
      fail(err, arguments.operands.front(),
           "is " + std::to_string(images.front().width) + "x" + std::to_string(images.front().height) +
               ", the size of no image of a screen (320x200, 160x100 or 80x50)");
      return 1;
    }
  }
  std::vector<media::NamedImage> named;
  for (std::size_t i = 0; i < images.size(); ++i) named.push_back({arguments.operands[i], &images[i]});
  const media::ImportResult result = media::composeScreen(*format, named, palette);
  for (const std::string& warning : result.warnings) std::fprintf(err, "kinetor: warning: %s\n", warning.c_str());
  if (!result.screen) {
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
  file.write(std::string(kx::kScreenFilePaletteOffset, '\0'));
  file.write(screen.palette.values);
  file.write(screen.pixels);
  // Had before the file is put in place: nothing after that may run short.
  const std::string shownName = cmdline::printableName(output);
  if (std::string error = file.commit(); !error.empty()) {
    fail(err, output, "cannot write: " + error + "; nothing written");
    return 1;
  }
  std::fprintf(out, "%s: wrote %zu %s of %dx%d, %d %s\n", shownName.c_str(), images.size(),
               images.size() == 1 ? "image" : "images", images.front().width, images.front().height, screen.colours,
               screen.colours == 1 ? "colour" : "colours");
  return 0;
}

}  // namespace

constinit const cmdline::CommandDescription kImportCommand{
    .name = "import",
    .operands = "IMAGE...",
    .summary = "make a screen file from PNG images",
    .about = "Writes one screen file (.SCI) from PNG images: a 10-byte head of zeros,\n"
             "the palette as 6-bit values and the 320x200 pixels. The images fill the\n"
             "screen's slots left to right, then top to bottom; slots with no image and\n"
             "transparent pixels are colour 0. Indexed PNGs keep their indices; other\n"
             "PNGs are mapped by colour, which needs 256 colours at most.",
    .options = kImportOptions,
    .epilogue = "The screen file is written beside its name and put in place whole: on any\n"
                "failure an old one stays as it was. The exit status is 0 when it was\n"
                "written, 1 when not, 64 for a usage error.",
};

int importCommand(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  int endStatus = 0;
  const std::optional<cmdline::Arguments> parsed = cmdline::argumentsToRun(kImportCommand, args, out, err, endStatus);
  if (!parsed) return endStatus;
  const cmdline::Arguments& arguments = *parsed;
  const std::optional<std::string> output = arguments.value("output");
  if (!output) return cmdline::usageError(err, kImportCommand, "needs the screen file to write, -o SCREEN.SCI");
  // The screen file is put in place whole, which standard output cannot be;
  // '-' would otherwise become a file of that name.
  if (*output == "-") return cmdline::usageError(err, kImportCommand, "writes a screen file, not standard output: -o SCREEN.SCI");
  if (arguments.operands.empty()) return cmdline::usageError(err, kImportCommand, "no image named");
  // A script names its screen files without extension and reads NAME.SCI:
  // any other name is of no use, and '-o b.png a.png' would destroy a frame.
  if (!media::isScreenFileName(*output)) {
    return cmdline::usageError(err, kImportCommand,
                      "'" + cmdline::printableName(*output) + "' is not a screen file: its name must end in .SCI");
  }
  // Out of memory is the command's own failure, never an abort: the screen
  // file is not yet in place, so nothing has been written.
  try {
    return importImages(arguments, *output, out, err);
  } catch (const std::bad_alloc&) {
    fail(err, *output, "not enough memory to import the images; nothing written");
    return 1;
  }
}

int runImportCommand(std::span<char* const> args) { return importCommand(args, stdout, stderr); }

}  // namespace kinetor::cli
