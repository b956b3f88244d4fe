/*
 * Reads a KX file or a single screen file into one common form, a palette plus pixels, and turns
 * it into a list of planned outputs: a PNG for each screen and, on request, a GIMP palette, a
 * script and screen files. exportFile builds the complete list first, then checks each entry
 * against the disk, and only then writes them in list order. An entry holds either finished bytes
 * or a callback that encodes straight to a path. The callbacks borrow the local source and colour
 * table, so both must stay alive and unchanged until the write loop is done.
 */
#include "cli/kx_export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "cli/kx_report.h"
#include "core/ascii.h"
#include "dos/short_names.h"
#include "platform/image_codec.h"
#include "kx/disassembler.h"
#include "kx/kx_reader.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;
using kx::kScreenHeight;
using kx::kScreenWidth;

// What export reads: a KX file, or a screen file taken as a one-screen file.
struct Source {
  // Kept as read, not yet RGB8: PNGs and the GIMP palette use the converted table, a screen file
  // gets these bytes back. exportFile takes an empty palette to mean a file without screens.
  std::vector<std::uint8_t> palette;
  // The pixels of all screens back to back, kScreenSize bytes each, so screen s starts at s *
  // kScreenSize.
  std::vector<std::uint8_t> screens;
  int screenCount = 0;
  // Set only for a KX file. Its presence decides whether PNG names carry a number and whether a
  // script can be made at all.
  std::optional<kx::KxFile> kxBytes;
};

struct Output {
  fs::path path;
  // A script or screen file that stands there with other content is never
  // replaced: it may be the author's own.
  bool keepsExisting = false;
  // Written as it is when `write` is empty. The check for keepsExisting compares against it too,
  // so an entry with that flag must carry its content here and not in a callback.
  std::string bytes;
  // Follows writeBytes: an empty string is success, anything else is the reason for the failure.
  std::function<std::string(const fs::path&)> write;  // when not plain bytes
};

// Pads to at least two digits: 3 becomes "03" and 12 stays "12".
std::string twoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// A file that cannot be opened gives an empty string with *ok false, which tells it apart from a
// file that really is empty.
std::string readWholeFile(const fs::path& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *ok = static_cast<bool>(in) || in.eof();
  return content;
}

std::string writeBytes(const fs::path& path, const std::string& bytes) {
  // Cleared first, so that a value left by some earlier call is not reported as the reason here.
  // If the library sets none, the fixed text is used instead.
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return errno ? std::strerror(errno) : "cannot be created";
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, and a full disk may show only then, so the last test
  // has to come after it.
  file.close();
  if (!file) return errno ? std::strerror(errno) : "write error";
  return {};
}

// Writes one line for each of the 256 colours. Colour i takes the three bytes from 3 * i, so index
// 5 comes from bytes 15, 16 and 17.
std::string gimpPalette(const std::array<std::uint8_t, kx::kPaletteSize>& rgb, const std::string& name) {
  std::string out = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
  for (int i = 0; i < 256; ++i) {
    // The longest line, "255 255 255", a tab, "Index 255" and the newline, has 22 characters and
    // fits.
    char line[40];
    std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %d\n", unsigned{rgb[3 * i]}, unsigned{rgb[3 * i + 1]},
                  unsigned{rgb[3 * i + 2]}, i);
    out += line;
  }
  return out;
}

// Lays out a screen file in its fixed order: zero bytes up to the palette offset, the palette as
// it was read, then the pixels of one screen. `screen` counts from 0 and must be below
// screenCount, or the subspan reaches outside the pixels.
std::string screenFile(const Source& source, int screen) {
  std::string out(kx::kScreenFilePaletteOffset, '\0');
  out.append(source.palette.begin(), source.palette.end());
  auto pixels = std::span(source.screens).subspan(static_cast<std::size_t>(screen) * kx::kScreenSize,
                                                  kx::kScreenSize);
  out.append(pixels.begin(), pixels.end());
  return out;
}

// The script that makes the KX file again, and why it cannot when it cannot.
std::string scriptFor(const kx::KxFile& kxBytes, const std::vector<std::string>& screenNames,
                      const std::string& sourceName, std::vector<std::string>& whyNot) {
  // Each obstacle only adds a reason to whyNot. The script is still built to the end, so the user
  // gets a readable listing even when it cannot reproduce the file.
  kx::TitleLine title = kx::disassembleTitle(kxBytes.header.title);
  if (!title.problem.empty()) whyNot.push_back(title.problem);
  kx::Disassembly sequence = kx::disassembleSequence(kxBytes.sequence, kx::frameLimit(kxBytes.header));
  // All bad words together make one reason, such as "the sequence holds 2 words no script can
  // produce". The single words are listed further down in the script itself.
  if (!sequence.reproducible()) {
    const std::size_t count = sequence.problems.size();
    whyNot.push_back("the sequence holds " + std::to_string(count) + (count == 1 ? " word" : " words") +
                     " no script can produce, marked with ?");
  }
  if (kxBytes.header.extraLength > 0) whyNot.push_back("a script cannot give the extra data block");
  if (kxBytes.trailingBytes > 0) whyNot.push_back("a script cannot give the bytes left over behind the sequence");

  // The order of the parts is the script's format: title, format keyword, screen names, a line
  // with a dot, the sequence, and a closing dot.
  std::string out = title.text + "\n";
  out += std::string(kx::formatKeyword(kxBytes.header.format)) + "\n";
  for (const std::string& name : screenNames) out += name + "\n";
  out += ".\n";
  for (const std::string& line : sequence.lines) out += line + "\n";
  for (const auto& problem : sequence.problems) {
    out += "> word " + std::to_string(problem.index) + ": " + problem.token + "  " + problem.text + "\n";
  }
  out += ".\n";
  // Behind the end line nothing is read: a safe place for a word about origin.
  out += "> made by kinetor export from " + sourceName + "\n";
  return out;
}

// Fills `source` and returns true, or returns false with the reason in `error`. The caller adds
// the file name to the message.
bool readSource(const fs::path& input, Source& source, std::string& error) {
  std::error_code ec;
  // Some systems let a directory be opened as a stream and fail only on reading, so it is
  // recognised before the open.
  if (fs::is_directory(input, ec)) {
    error = "is a directory";
    return false;
  }
  errno = 0;
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    error = describeOpenFailure(input);
    return false;
  }
  // The name alone decides how the content is read; the bytes are not looked at to guess the kind.
  if (isScreenFileName(input)) {
    kx::ScreenReadResult read = kx::readScreenFile(in);
    if (!read.file) {
      error = read.message;
      return false;
    }
    // Nothing else needs the read result here, so its buffers are moved out. kxBytes stays empty,
    // which marks the source as a screen file.
    source.palette = std::move(read.file->palette);
    source.screens = std::move(read.file->pixels);
    source.screenCount = 1;
    return true;
  }
  kx::KxReadResult read = kx::readKxFile(in);
  if (!read.file) {
    error = read.message;
    return false;
  }
  // Copied, unlike in the branch above, so that the KxFile handed to kxBytes stays complete. These
  // three lines must come before that move, which takes the content of read.file.
  source.palette = read.file->palette;
  source.screens = read.file->screens;
  source.screenCount = read.file->header.screenCount;
  source.kxBytes = std::move(read.file);
  return true;
}

// Shortens a list to its ends: one name stands alone, while three become "walk-01.png to
// walk-03.png". That reads correctly only for names numbered in a row.
std::string joinNames(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  if (names.size() == 1) return names.front();
  return names.front() + " to " + names.back();
}

}  // namespace

// Uses the error_code forms of the file system calls, so a failure comes back as text instead of
// an exception. A directory that is already there is accepted with whatever it contains.
std::string makeExportDirectory(const fs::path& directory) {
  std::error_code ec;
  if (fs::is_directory(directory, ec)) return {};
  if (fs::exists(directory, ec)) return "not a directory";
  // One level only: a mistyped parent is an error, not a new tree.
  if (!fs::create_directory(directory, ec)) return "cannot create the directory: " + ec.message();
  return {};
}

// Only the part from the last dot counts, so "walk.old.sci" is a screen file and "walk.sci.bak" is
// not.
bool isScreenFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  return equalsIgnoringCase(extension, ".SCI");
}

// Works byte by byte, so a UTF-8 character of several bytes also counts as several towards
// `length`. "walkcycle" with length 8 gives "WALKCYCL", and stems that agree in their first
// `length` bytes give the same name.
std::string dosBaseName(std::string_view stem, std::size_t length) {
  std::string name;
  for (char c : stem) {
    if (name.size() == length) break;
    name += dos::isShortNameCharacter(static_cast<unsigned char>(c)) ? upperAscii(c) : '_';
  }
  // An empty stem would leave a file name with nothing before the extension, so "KX", cut to
  // `length`, stands in.
  return name.empty() ? std::string("KX").substr(0, length) : name;
}

int exportFile(const ExportOptions& options, std::FILE* out, std::FILE* err) {
  const std::string inputName = options.input.string();
  const std::string directoryName = options.directory.string();
  Source source;
  std::string error;
  if (!readSource(options.input, source, error)) {
    std::fprintf(err, "kinetor: %s: %s\n", inputName.c_str(), error.c_str());
    return 1;
  }
  // The directory is made before the outputs are planned and checked, so it can remain behind,
  // empty, when a later check refuses the export.
  if (error = makeExportDirectory(options.directory); !error.empty()) {
    std::fprintf(err, "kinetor: %s: %s\n", directoryName.c_str(), error.c_str());
    return 1;
  }

  const std::string stem = options.input.stem().string();
  const auto rgb = kx::paletteToRgb8(source.palette);
  std::vector<Output> outputs;
  std::vector<std::string> pngNames;
  for (int s = 0; s < source.screenCount; ++s) {
    // A KX file "walk" with two screens gives walk-01.png and walk-02.png, numbered from 1. A
    // screen file has just one picture and gives walk.png.
    std::string name = source.kxBytes ? stem + "-" + twoDigits(s + 1) + ".png" : stem + ".png";
    auto pixels = std::span(source.screens).subspan(static_cast<std::size_t>(s) * kx::kScreenSize,
                                                    kx::kScreenSize);
    // The callback keeps the span by value and the colour table by reference. Neither owns its
    // data: `source.screens` must not be resized and `rgb` must not go out of scope before the
    // write loop has run.
    outputs.push_back({options.directory / name, false, {}, [&rgb, pixels](const fs::path& path) {
                         return platform::writeIndexedPng(path, kx::kScreenWidth, kx::kScreenHeight, rgb, pixels);
                       }});
    pngNames.push_back(name);
  }

  int status = 0;
  std::string paletteName;
  if (options.palette) {
    if (source.palette.empty()) {
      std::fprintf(err, "kinetor: %s: no palette to write, the file has no screen\n", inputName.c_str());
      // A missing palette is reported but does not end the export. The other outputs are still
      // written and the exit status stays 1.
      status = 1;
    } else {
      paletteName = stem + ".gpl";
      outputs.push_back({options.directory / paletteName, false, gimpPalette(rgb, stem), {}});
    }
  }

  std::vector<std::string> scriptFiles;
  std::vector<std::string> whyNot;
  // A screen file has no sequence to disassemble, so the script option adds nothing for it.
  if (options.script && source.kxBytes) {
    const std::string scriptName = dosBaseName(stem, 8) + ".KXS";
    std::vector<std::string> screenNames;
    // Six characters leave room for the two digits within the eight of a DOS base name. The stem
    // "walkcycle" gives the script WALKCYCL.KXS and the screens WALKCY01, WALKCY02 and so on. The
    // script lists these names without the extension that the files get below.
    for (int s = 0; s < source.screenCount; ++s) screenNames.push_back(dosBaseName(stem, 6) + twoDigits(s + 1));
    outputs.push_back({options.directory / scriptName, true,
                       scriptFor(*source.kxBytes, screenNames, options.input.filename().string(), whyNot), {}});
    scriptFiles.push_back(scriptName);
    std::vector<std::string> sciNames;
    for (int s = 0; s < source.screenCount; ++s) {
      sciNames.push_back(screenNames[s] + ".SCI");
      outputs.push_back({options.directory / sciNames.back(), true, screenFile(source, s), {}});
    }
    if (!sciNames.empty()) scriptFiles.push_back(joinNames(sciNames));
  }

  // Everything is checked before anything is written.
  for (const Output& output : outputs) {
    std::error_code ec;
    // equivalent() compares the files and not the spelling of their paths, so a relative path or a
    // link to the input is caught as well. It needs existing files, hence the test before it.
    if (fs::exists(output.path, ec) && fs::equivalent(output.path, options.input, ec)) {
      std::fprintf(err, "kinetor: %s: is the input file; nothing written\n", output.path.string().c_str());
      return 1;
    }
    if (output.keepsExisting && fs::exists(output.path, ec)) {
      bool ok = false;
      // Equal content passes, so the same export can be repeated into the same directory. A file
      // that cannot be read counts as different. `ok` is set by the left side before the right
      // side looks at it.
      if (readWholeFile(output.path, &ok) != output.bytes || !ok) {
        std::fprintf(err, "kinetor: %s: exists with other content and is not replaced; nothing written\n",
                     output.path.string().c_str());
        return 1;
      }
    }
  }
  // Takes the entries in the order they were planned. The first failure returns 1, and the entries
  // before it are in their places by then.
  for (const Output& output : outputs) {
    error = output.write ? output.write(output.path) : writeBytes(output.path, output.bytes);
    if (!error.empty()) {
      std::fprintf(err, "kinetor: %s: cannot write: %s\n", output.path.string().c_str(), error.c_str());
      return 1;
    }
  }

  // Builds the closing line from the names collected on the way, for example "walk-01.png to
  // walk-02.png, walk.gpl". An empty paletteName means that no palette was planned.
  std::vector<std::string> parts;
  if (!pngNames.empty()) parts.push_back(joinNames(pngNames));
  if (!paletteName.empty()) parts.push_back(paletteName);
  parts.insert(parts.end(), scriptFiles.begin(), scriptFiles.end());
  std::string written;
  for (const std::string& part : parts) written += (written.empty() ? "" : ", ") + part;
  std::fprintf(out, "%s: wrote %s into %s\n", inputName.c_str(), written.empty() ? "nothing" : written.c_str(),
               directoryName.c_str());
  // Given only after the files are written: the script exists, but status 1 tells the caller that
  // compiling it will not give back the same file.
  for (const std::string& why : whyNot) {
    std::fprintf(err, "kinetor: %s: the script cannot make this file again: %s\n", inputName.c_str(), why.c_str());
    status = 1;
  }
  return status;
}

}  // namespace kinetor::cli
