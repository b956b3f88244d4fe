/*
 * Turns what reading a KX file yields into text and a report for people. inspectKxFile opens and
 * reads the file, then gathers faults in the report's errors rather than stopping at the first one
 * it can read past. kxReadFailure words a failed read, and quotedDosText makes DOS bytes
 * printable.
 */
#include "media/kx_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ascii.h"
#include "core/cp437.h"
#include "core/utf8_path.h"
#include "kx/kx_format.h"
#include "platform/platform.h"

namespace kinetor::media {
namespace {

std::string leftOverText(std::uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " left over behind what the head announces";
}

// Needs at least one problem, since front() of an empty list is undefined.
std::string problemsText(const kx::Disassembly& d) {
  const kx::SequenceRemark& first = d.problems.front();
  std::string text = "the sequence holds " + std::to_string(d.problems.size()) +
                     (d.problems.size() == 1 ? " word" : " words") + " no script can produce";
  return text + " (word " + std::to_string(first.index) + ": " + first.text + ")";
}

}  // namespace

std::string describeOpenFailure(const std::filesystem::path& path) {
  // Taken before anything else, because the directory check below may change errno.
  int error = errno;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "is a directory";
  return error ? std::strerror(error) : "cannot be opened";
}

std::string kxReadFailure(const std::string& name, const kx::KxReadResult& read) {
  // A script is text, shorter than a head or beginning with no 0x02.
  const bool notKx = read.fault == kx::KxFault::ShortHead || read.fault == kx::KxFault::BadFirstByte;
  // The longer-than test keeps the subtraction below from wrapping around, and a name that is
  // nothing but the extension does not count as a script.
  const bool script = notKx && name.size() > kx::kScriptExtension.size() &&
                      equalsIgnoringCase(std::string_view(name).substr(name.size() - kx::kScriptExtension.size()),
                                         kx::kScriptExtension);
  if (!script) return read.message;
  return "is a script, not a KX file: kinetor compile " + name + " makes " + name.substr(0, name.size() - 1) +
         " from it";
}

KxReport inspectKxFile(const std::filesystem::path& path) {
  KxReport report;
  report.name = utf8FromPath(path);
  std::string error;
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(report.name, error);
  if (!in) {
    report.errors.push_back(error);
    return report;
  }
  // Set before reading, so a report of a failed read still has a size; a successful read replaces
  // it.
  report.fileSize = in->remaining();
  // The screens are passed over: where the file seeks, nothing of them is read.
  kx::KxReadResult read = kx::readKxFile(*in, kx::KxParts::HeadAndSequence);
  report.header = read.header;
  if (!read.file) {
    report.errors.push_back(kxReadFailure(report.name, read));
    return report;
  }
  report.fileSize = read.file->fileSize;
  // Left-over bytes and unproducible words are errors, yet the report still gets its disassembly
  // and file.
  if (read.file->trailingBytes > 0) report.errors.push_back(leftOverText(read.file->trailingBytes));
  report.disassembly = kx::disassembleSequence(read.file->sequence, kx::frameLimit(read.file->header));
  if (!report.disassembly->reproducible()) report.errors.push_back(problemsText(*report.disassembly));
  // Moved last, as the steps above still read from it.
  report.file = std::move(read.file);
  return report;
}

std::string quotedDosText(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    // Unsigned, because a negative char would fail the 0x80 test and be taken for a control
    // character.
    auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x80) {
      out += cp437ToUtf8(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      // Byte 0x1B becomes \x1B, four characters and the ending zero.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string dosTextToUtf8(std::string_view bytes) { return cp437TextToUtf8(bytes); }

}  // namespace kinetor::media
