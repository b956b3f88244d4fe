/*
 * Turns a KX report into text, either as a block of labelled lines or as one brief line.
 * kxInfoText goes only as far as the report does: it ends after the name when there is no header,
 * and after the size when there is no disassembly. kxBriefLine has no such stages and needs a
 * report whose header is set.
 */
#include "cli/kx_info_text.h"

#include <cinttypes>
#include <cstdio>

#include "cmdline/printable.h"

namespace kinetor::cli {
namespace {

std::string plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Pads the name to 12 characters behind two spaces, so values line up from the 15th column. A
// longer name would push its value to the right.
void field(std::string& out, const char* name, const std::string& value) {
  char label[24];
  std::snprintf(label, sizeof label, "  %-12s", name);
  out += label;
  out += value;
  out += '\n';
}

// Needs report.header. With 1000 bytes announced, a size of 900 is "truncated" and 1003 gives "3
// bytes left over". The subtraction comes after both other cases have returned, so it cannot wrap
// below zero.
std::string sizeText(const media::KxReport& report) {
  const std::uint64_t announced = kx::announcedKxSize(*report.header);
  if (!report.fileSize) return "unknown; the head announces " + plural(announced, "byte", "bytes");
  const std::uint64_t size = *report.fileSize;
  std::string text = plural(size, "byte", "bytes");
  if (size == announced) return text + ", as the head announces";
  if (size < announced) return text + ": truncated, the head announces " + std::to_string(announced);
  return text + ": " + plural(size - announced, "byte", "bytes") + " left over behind the " +
         std::to_string(announced) + " the head announces";
}

}  // namespace

std::string kxInfoText(const media::KxReport& report) {
  std::string out = cmdline::printableName(report.name) + "\n";
  if (!report.header) return out;
  const kx::KxHeader& head = *report.header;
  field(out, "first byte", std::to_string(head.firstByte));
  // An empty keyword marks an unknown format. It also keeps such a byte from being used as an
  // index into kImagesPerScreen, because only the chosen branch is evaluated.
  std::string_view keyword = kx::formatKeyword(head.format);
  field(out, "format", keyword.empty() ? "unknown (" + std::to_string(head.format) + ")"
                                       : std::string(keyword) + ", " +
                                             plural(kx::kImagesPerScreen[head.format], "image", "images") +
                                             " a screen");
  field(out, "title", media::quotedDosText(kx::decodeTextField(head.title)));
  field(out, "author", media::quotedDosText(kx::decodeTextField(head.author)));
  // The script calls them frame numbers; in a file they are its images.
  const int images = kx::frameLimit(head);
  field(out, "screens", std::to_string(head.screenCount) +
                            (images > 0 ? ", images 1 to " + std::to_string(images) : ", no images"));
  field(out, "sequence", plural(head.sequenceLength, "word", "words"));
  field(out, "extra data", plural(head.extraLength, "byte", "bytes"));
  field(out, "size", sizeText(report));
  if (!report.disassembly) return out;
  const kx::Disassembly& d = *report.disassembly;
  out += "sequence:\n";
  for (const std::string& line : d.lines) out += line + "\n";
  if (!d.problems.empty()) {
    out += "words no script can produce:\n";
    for (const auto& problem : d.problems) {
      out += "  word " + std::to_string(problem.index) + ": " + problem.token + "  " + problem.text + "\n";
    }
  }
  return out;
}

std::string kxBriefLine(const media::KxReport& report) {
  // Read without a test, so the caller must make sure that there is a header. A missing file size
  // is shown as 0 bytes.
  const kx::KxHeader& head = *report.header;
  return cmdline::printableName(report.name) + ": " + std::string(kx::formatKeyword(head.format)) + ", " +
         plural(head.screenCount, "screen", "screens") + ", " + plural(head.sequenceLength, "word", "words") +
         ", " + plural(report.fileSize.value_or(0), "byte", "bytes") + ", " +
         media::quotedDosText(kx::decodeTextField(head.title)) + "\n";
}

}  // namespace kinetor::cli
