// Arbitrary bytes as a KX file, read from memory, from a stream, from a pipe
// and for its head and sequence only, and as a screen file; what reads is
// disassembled. Every way of reading must agree. The seeds (make_fuzz_seeds)
// hold screens, and the maximum length fits a one-screen file, so the
// palette and screen paths are reached, not only the head's faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kx/byte_source.h"
#include "kx/disassembler.h"
#include "kx/kx_reader.h"

namespace {

using namespace kinetor::kx;

void require(bool condition) {
  if (!condition) std::abort();
}

bool sameOutcome(const KxReadResult& a, const KxReadResult& b) {
  if (a.fault != b.fault || a.file.has_value() != b.file.has_value()) return false;
  return !a.file || (a.file->sequence == b.file->sequence && a.file->extra == b.file->extra &&
                     a.file->trailingBytes == b.file->trailingBytes && a.file->fileSize == b.file->fileSize);
}

void checkDisassembly(std::span<const SequenceWord> words, int limit) {
  const Disassembly d = disassembleSequence(words, limit);
  for (const std::string& line : d.lines) require(line.size() <= kDisassemblyLineWidth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  const KxReadResult parsed = parseKxFile(bytes);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const KxReadResult streamed = readKxFile(in);
  MemorySource pipe(bytes, false);
  const KxReadResult piped = readKxFile(pipe);
  MemorySource file(bytes);
  const KxReadResult headOnly = readKxFile(file, KxParts::HeadAndSequence);
  require(sameOutcome(parsed, streamed) && sameOutcome(parsed, piped) && sameOutcome(parsed, headOnly));

  if (parsed.file) {
    const KxFile& kx = *parsed.file;
    require(kx.screens == streamed.file->screens && kx.palette == streamed.file->palette);
    require(kx.screens == piped.file->screens && kx.palette == piped.file->palette);
    require(headOnly.file->screens.empty());
    require(kx.fileSize == size && announcedKxSize(kx.header) + kx.trailingBytes == size);
    require(kx.screens.size() == std::size_t{kScreenSize} * kx.header.screenCount);
    checkDisassembly(kx.sequence, frameLimit(kx.header));
    (void)disassembleTitle(kx.header.title);
    if (!kx.palette.empty()) {
      const auto rgb = paletteToRgb8(kx.palette);
      // Six-bit values scale up to 255 at most; eight-bit ones stay.
      for (std::size_t i = 0; i < rgb.size(); ++i) require(rgb[i] >= kx.palette[i]);
    }
  } else {
    require(!parsed.message.empty());
  }

  // The fuzzer's own words, as a sequence of any frame limit: from the first
  // 1024 bytes, so a long input costs no more than a short one here.
  std::vector<SequenceWord> words(std::min<std::size_t>(size, 1024) / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<SequenceWord>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  checkDisassembly(words, size > 0 ? data[0] + data[size - 1] : 0);

  const ScreenReadResult screen = parseScreenFile(bytes);
  std::istringstream screenIn(std::string(reinterpret_cast<const char*>(data), size));
  const ScreenReadResult screenStreamed = readScreenFile(screenIn);
  require(screen.file.has_value() == screenStreamed.file.has_value());
  if (screen.file) {
    require(screen.file->pixels == screenStreamed.file->pixels && screen.file->palette == screenStreamed.file->palette);
    require(screen.file->pixels.size() == kScreenSize && screen.file->fileSize == size);
  }
  return 0;
}
