#include "media/kx_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/utf8_path.h"
#include "media/kx_report.h"
#include "media/replacement_output.h"
#include "media/shown_images.h"
#include "core/ascii.h"
#include "core/cp437.h"
#include "core/shell_quote.h"
#include "dos/short_names.h"
#include "platform/image_codec.h"
#include "platform/platform.h"
#include "kx/disassembler.h"
#include "kx/kx_reader.h"

namespace kinetor::media {
namespace {

namespace fs = std::filesystem;
using kx::kScreenHeight;
using kx::kScreenWidth;

// What export reads: a KX file, or a screen file taken as a one-screen file.
struct Source {
  std::vector<std::uint8_t> palette;
  std::vector<std::uint8_t> screens;
  int screenCount = 0;
  std::optional<kx::KxFile> kxBytes;  // its palette and screens moved into the two above
};

struct Output {
  fs::path path;
  // A script or screen file that stands there with other content is never
  // replaced: it may be the author's own.
  bool keepsExisting = false;
  std::string bytes;
};

std::string twoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Whether the regular file at `path` holds exactly `bytes`: the sizes first,
// then block by block, so a huge file at the name costs one block. `error`
// when it cannot be read (a FIFO or a device there is not read at all).
bool holdsExactly(const fs::path& path, const std::string& bytes, std::string& error) {
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(utf8FromPath(path), error);
  if (!in) return false;
  if (in->remaining() != bytes.size()) return false;
  std::vector<std::uint8_t> block(std::min<std::size_t>(bytes.size(), 65536));
  for (std::size_t at = 0; at < bytes.size(); at += block.size()) {
    const std::size_t count = std::min(block.size(), bytes.size() - at);
    const std::ptrdiff_t got = kx::readFully(*in, std::span(block).first(count));
    if (got < 0) {
      error = in->error();
      return false;
    }
    if (static_cast<std::size_t>(got) != count || std::memcmp(block.data(), bytes.data() + at, count) != 0) return false;
  }
  return true;
}

std::string gimpPalette(const std::array<std::uint8_t, kx::kPaletteSize>& rgb, const std::string& name) {
  std::string out = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
  for (int i = 0; i < 256; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "%3u %3u %3u\tIndex %d\n", unsigned{rgb[3 * i]}, unsigned{rgb[3 * i + 1]},
                  unsigned{rgb[3 * i + 2]}, i);
    out += line;
  }
  return out;
}

std::string screenFile(const Source& source, int screen) {
  std::string out(kx::kScreenFilePaletteOffset, '\0');
  out.append(source.palette.begin(), source.palette.end());
  auto pixels = std::span(source.screens).subspan(static_cast<std::size_t>(screen) * kx::kScreenSize,
                                                  kx::kScreenSize);
  out.append(pixels.begin(), pixels.end());
  return out;
}

// The author field is no part of a script: it comes back only through
// compile's --author, which can give the characters of a name but nothing
// behind the field's terminating zero.
void checkAuthor(const kx::KxHeader& header, std::vector<std::string>& whyNot, std::vector<std::string>& warnings) {
  const std::string author = kx::decodeTextField(header.author);
  const auto end = static_cast<std::ptrdiff_t>(std::min(author.size() + 1, header.author.size()));
  if (std::any_of(header.author.begin() + end, header.author.end(), [](std::uint8_t b) { return b != 0; })) {
    whyNot.push_back("the author field holds bytes behind its end that no --author leaves there");
    return;
  }
  if (author.empty()) return;
  if (std::any_of(author.begin(), author.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    whyNot.push_back("the author field holds control characters, which no --author gives");
    return;
  }
  warnings.push_back("the script does not carry the author field; compile it with --author " +
                     shellQuote(cp437TextToUtf8(author)) + " to make the same file");
}

// The script that makes the KX file again, and why it cannot when it cannot.
std::string scriptFor(const kx::KxFile& kxBytes, const std::vector<std::string>& screenNames,
                      const std::string& sourceName, std::vector<std::string>& whyNot) {
  kx::TitleLine title = kx::disassembleTitle(kxBytes.header.title);
  if (!title.problem.empty()) whyNot.push_back(title.problem);
  kx::Disassembly sequence = kx::disassembleSequence(kxBytes.sequence, kx::frameLimit(kxBytes.header));
  if (!sequence.reproducible()) {
    const std::size_t count = sequence.problems.size();
    whyNot.push_back("the sequence holds " + std::to_string(count) + (count == 1 ? " word" : " words") +
                     " no script can produce, marked with ?");
  }
  if (kxBytes.header.extraLength > 0) whyNot.push_back("a script cannot give the extra data block");
  if (kxBytes.trailingBytes > 0) whyNot.push_back("a script cannot give the bytes left over behind the sequence");

  // A script is a file people edit: its lines end as the host's editors
  // end them. The reader takes either.
  const std::string end(platform::textFileLineEnd());
  std::string out = title.text + end;
  out += std::string(kx::formatKeyword(kxBytes.header.format)) + end;
  for (const std::string& name : screenNames) out += name + end;
  out += "." + end;
  for (const std::string& line : sequence.lines) out += line + end;
  for (const auto& problem : sequence.problems) {
    out += "> word " + std::to_string(problem.index) + ": " + problem.token + "  " + problem.text + end;
  }
  out += "." + end;
  // Behind the end line nothing is read: a safe place for a word about origin.
  out += "> made by kinetor export from " + sourceName + end;
  return out;
}

bool readSource(const fs::path& input, Source& source, std::string& error) {
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(utf8FromPath(input), error);
  if (!in) return false;
  if (isScreenFileName(input)) {
    kx::ScreenReadResult read = kx::readScreenFile(*in);
    if (!read.file) {
      error = read.message;
      return false;
    }
    source.palette = std::move(read.file->palette);
    source.screens = std::move(read.file->pixels);
    source.screenCount = 1;
    return true;
  }
  kx::KxReadResult read = kx::readKxFile(*in);
  if (!read.file) {
    error = kxReadFailure(utf8FromPath(input), read);
    return false;
  }
  source.palette = std::move(read.file->palette);
  source.screens = std::move(read.file->screens);
  source.screenCount = read.file->header.screenCount;
  source.kxBytes = std::move(read.file);
  return true;
}

std::string joinNames(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  if (names.size() == 1) return names.front();
  return names.front() + " to " + names.back();
}

}  // namespace

std::string makeExportDirectory(const fs::path& directory) {
  std::error_code ec;
  // One look: a folder another export makes between two looks would be
  // taken for something that is no folder.
  const fs::file_status status = fs::status(directory, ec);
  if (fs::is_directory(status)) return {};
  if (fs::exists(status)) return "not a directory";
  // One level only: a mistyped parent is an error, not a new tree.
  if (fs::create_directory(directory, ec)) return {};
  // Another export made it meanwhile: there it is, as asked.
  std::error_code checked;
  if (fs::is_directory(directory, checked)) return {};
  if (!ec) return "not a directory";
  return "cannot create the directory: " + ec.message();
}

std::string outputStem(const fs::path& input) { return input == "-" ? std::string("stdin") : utf8FromPath(input.stem()); }

bool isScreenFileName(const fs::path& path) {
  std::string extension = utf8FromPath(path.extension());
  return equalsIgnoringCase(extension, kx::kScreenFileExtension);
}

bool isKxFileName(const fs::path& path) {
  std::string extension = utf8FromPath(path.extension());
  return equalsIgnoringCase(extension, ".KX");
}

std::string dosBaseName(std::string_view stem, std::size_t length) {
  std::string name;
  for (char c : stem) {
    if (name.size() == length) break;
    name += dos::isShortNameCharacter(static_cast<unsigned char>(c)) ? upperAscii(c) : '_';
  }
  return name.empty() ? std::string("KX").substr(0, length) : name;
}

namespace {

// Everything is checked before anything is written: a name that is the
// input, a script or screen file of other content, something at a name that
// is no regular file.
bool outputsMayBeWritten(std::vector<Output>& outputs, const ExportOptions& options, Diagnostics& err) {
  for (auto output = outputs.begin(); output != outputs.end();) {
    std::error_code ec;
    const fs::file_status status = fs::status(output->path, ec);
    if (!fs::exists(status)) {
      ++output;
      continue;
    }
    const std::string name = utf8FromPath(output->path);
    if (options.input != "-" && platform::sameHostFile(name, utf8FromPath(options.input))) {
      addError(err, name, sameAsInput(options.input) + "; nothing written");
      return false;
    }
    // A link at a name made here is replaced by the file, whatever it names.
    if (!output->keepsExisting && fs::is_symlink(fs::symlink_status(output->path, ec))) {
      ++output;
      continue;
    }
    if (!fs::is_regular_file(status)) {
      addError(err, name, (fs::is_directory(status) ? "is a directory" : "exists and is not a regular file") +
                              std::string("; nothing written"));
      return false;
    }
    if (output->keepsExisting) {
      std::string error;
      if (!holdsExactly(output->path, output->bytes, error)) {
        addError(err, name, (error.empty() ? "exists with other content and is not replaced"
                                           : "exists and cannot be compared: " + error) +
                                std::string("; nothing written"));
        return false;
      }
      // Already as it would be written: left alone.
      output = outputs.erase(output);
      continue;
    }
    ++output;
  }
  return true;
}

// Each output is written beside its target and all are put in place only
// once every one is whole: a failure (or a signal) part-way leaves every
// file as it was.
bool writeAll(const std::vector<Output>& outputs, Diagnostics& err) {
  std::vector<std::unique_ptr<ReplacementOutput>> files;
  for (const Output& output : outputs) {
    auto& file = files.emplace_back(std::make_unique<ReplacementOutput>(utf8FromPath(output.path), platform::LinkAtOutput::Replace));
    if (!file->opened() || !file->write(output.bytes)) {
      addError(err, utf8FromPath(output.path), "cannot write: " + file->error() + "; nothing written");
      return false;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i]->flush()) {
      addError(err, utf8FromPath(outputs[i].path), "cannot write: " + files[i]->error() + "; nothing written");
      return false;
    }
  }
  // A signal that ends the run waits until every output is in place.
  const std::unique_ptr<platform::TerminationHold> held = platform::holdTermination();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::string error = files[i]->commit(); !error.empty()) {
      addError(err, utf8FromPath(outputs[i].path), "cannot write: " + error);
      return false;
    }
  }
  return true;
}

void exportOne(const ExportOptions& options, ExportResult& result) {
  Diagnostics& err = result.diagnostics;
  const std::string inputName = utf8FromPath(options.input);
  const std::string directoryName = utf8FromPath(options.directory);
  Source source;
  std::string error;
  if (!readSource(options.input, source, error)) {
    addError(err, inputName, error);
    return;
  }
  if (error = makeExportDirectory(options.directory); !error.empty()) {
    addError(err, directoryName, error);
    return;
  }
  // What killed runs left in the folder goes with any export into it.
  platform::removeAbandonedBatches(directoryName);

  const std::string stem = outputStem(options.input);
  const auto rgb = kx::paletteToRgb8(source.palette);
  std::vector<Output> outputs;
  std::vector<std::string> pngNames;
  for (int s = 0; s < source.screenCount; ++s) {
    std::string name = source.kxBytes ? stem + "-" + twoDigits(s + 1) + ".png" : stem + ".png";
    auto pixels = std::span(source.screens).subspan(static_cast<std::size_t>(s) * kx::kScreenSize,
                                                    kx::kScreenSize);
    std::vector<std::uint8_t> png;
    if (error = platform::encodeIndexedPng(kScreenWidth, kScreenHeight, rgb, pixels, png); !error.empty()) {
      addError(err, utf8FromPath(options.directory / pathFromUtf8(name)), "cannot write: " + error + "; nothing written");
      return;
    }
    outputs.push_back({options.directory / pathFromUtf8(name), false, std::string(png.begin(), png.end())});
    pngNames.push_back(name);
  }

  std::string paletteName;
  if (options.palette) {
    if (source.palette.empty()) {
      addError(err, inputName, "no palette to write, the file has no screen");
    } else {
      paletteName = stem + ".gpl";
      outputs.push_back({options.directory / pathFromUtf8(paletteName), false, gimpPalette(rgb, stem)});
    }
  }

  std::vector<std::string> scriptFiles;
  std::vector<std::string> whyNot;
  std::vector<std::string> warnings;
  if (options.script && source.kxBytes) {
    const std::string scriptName = dosBaseName(stem, 8) + std::string(kx::kScriptExtension);
    std::vector<std::string> screenNames;
    for (int s = 0; s < source.screenCount; ++s) screenNames.push_back(dosBaseName(stem, 6) + twoDigits(s + 1));
    outputs.push_back({options.directory / pathFromUtf8(scriptName), true,
                       scriptFor(*source.kxBytes, screenNames, utf8FromPath(options.input.filename()), whyNot)});
    checkAuthor(source.kxBytes->header, whyNot, warnings);
    scriptFiles.push_back(scriptName);
    std::vector<std::string> sciNames;
    for (int s = 0; s < source.screenCount; ++s) {
      sciNames.push_back(screenNames[s] + std::string(kx::kScreenFileExtension));
      outputs.push_back({options.directory / pathFromUtf8(sciNames.back()), true, screenFile(source, s)});
    }
    if (!sciNames.empty()) scriptFiles.push_back(joinNames(sciNames));
  }

  if (!outputsMayBeWritten(outputs, options, err) || !writeAll(outputs, err)) return;

  result.written = true;
  if (!pngNames.empty()) result.names.push_back(joinNames(pngNames));
  if (!paletteName.empty()) result.names.push_back(paletteName);
  result.names.insert(result.names.end(), scriptFiles.begin(), scriptFiles.end());
  for (std::string& warning : warnings) addWarning(result.scriptDiagnostics, inputName, std::move(warning));
  for (const std::string& why : whyNot) {
    addError(result.scriptDiagnostics, inputName, "the script cannot make this file again: " + why);
  }
}

}  // namespace

ExportResult exportFile(const ExportOptions& options) {
  ExportResult result;
  try {
    exportOne(options, result);
  } catch (const std::bad_alloc&) {
    result.written = false;
    result.names.clear();
    result.scriptDiagnostics.clear();
    addError(result.diagnostics, utf8FromPath(options.input), "not enough memory to export it; nothing written");
  }
  return result;
}

}  // namespace kinetor::media
