// What `kinetor info` finds in one KX file, gathered once and then shown as
// text or as JSON. A file is sound when it reads as a KX file, its size is
// exactly what its head announces and every word of its sequence is one a
// script can produce.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/disassembler.h"
#include "kx/kx_reader.h"

namespace kinetor::media {

struct KxReport {
  std::string name;  // the file as named on the command line
  std::optional<std::uint64_t> fileSize;
  std::optional<kx::KxHeader> header;
  std::optional<kx::KxFile> file;  // the head and the sequence; no palette, no screens
  std::optional<kx::Disassembly> disassembly;
  std::vector<std::string> errors;       // one line each, without the file name
  bool sound() const { return errors.empty(); }
};

// Reads the head and the sequence, passing over the screens (by seeking where
// the file can), with the size from the file system.
KxReport inspectKxFile(const std::filesystem::path& path);

// A DOS text (a title, an author) for a UTF-8 terminal, between quotes:
// printable ASCII as it is, code page 437 letters above 0x7F as their
// glyphs, control bytes, quotes and backslashes escaped C-style.
std::string quotedDosText(std::string_view bytes);
// The same text as Unicode for JSON: bytes above 0x7F as their code page 437
// glyphs, every other byte as itself.
std::string dosTextToUtf8(std::string_view bytes);

// Why a host file cannot be read ("No such file or directory", "is a
// directory", ...), asked after an open has failed.
std::string describeOpenFailure(const std::filesystem::path& path);

// Why reading the file `name` as a KX file failed, one line: the reader's
// words, or for a script given where a KX file belongs, how to make one.
std::string kxReadFailure(const std::string& name, const kx::KxReadResult& read);

}  // namespace kinetor::media
