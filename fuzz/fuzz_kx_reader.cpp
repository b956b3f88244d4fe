// Arbitrary bytes as a KX file, read from memory and from a stream, and as a
// screen file; what reads is disassembled. Both readers must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kx/disassembler.h"
#include "kx/kx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kinetor::kx;
  std::span<const std::uint8_t> bytes(data, size);
  KxReadResult parsed = parseKxFile(bytes);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  KxReadResult streamed = readKxFile(in);
  if (parsed.fault != streamed.fault || parsed.file.has_value() != streamed.file.has_value()) std::abort();
  if (parsed.file) {
    const KxFile& file = *parsed.file;
    if (file.sequence != streamed.file->sequence || file.trailingBytes != streamed.file->trailingBytes) std::abort();
    if (file.fileSize != size || announcedKxSize(file.header) + file.trailingBytes != size) std::abort();
    Disassembly d = disassembleSequence(file.sequence, frameLimit(file.header));
    for (const std::string& line : d.lines) {
      if (line.size() > kDisassemblyLineWidth) std::abort();
    }
    TitleLine title = disassembleTitle(file.header.title);
    (void)title;
    if (!file.palette.empty()) (void)paletteToRgb8(file.palette);
  } else if (parsed.message.empty()) {
    std::abort();
  }
  // The fuzzer's own words, as a sequence of any frame limit.
  std::vector<SequenceWord> words(size / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<SequenceWord>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  int limit = size > 0 ? data[0] + data[size - 1] : 0;
  Disassembly d = disassembleSequence(words, limit);
  for (const std::string& line : d.lines) {
    if (line.size() > kDisassemblyLineWidth) std::abort();
  }
  (void)parseScreenFile(bytes);
  return 0;
}
