/*
 * Decodes KX animation files and screen files, from bytes in memory or from a source read piece by
 * piece. Both KX paths decode the 47-byte head, have checkKxHeader judge it, and only then take
 * the parts in stored order: palette and screens, sequence words, extra block. The source path
 * tests the head's fields before it asks for the size, and finds a truncated pipe by counting what
 * came. Streams are wrapped in a StreamSource and go the same way. A fault comes back as a result
 * without a file, with a one-line message.
 */
#include "kx/kx_reader.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "kx/sequence_grammar.h"

namespace kinetor::kx {
namespace {

// The low byte comes first: the bytes FD FF give 0xFFFD, which the code building the sequence
// casts to the word -3, the delay mark.
std::uint16_t littleEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// snprintf cuts the text at 159 characters and a zero byte. The values pass through a C variadic
// call, so each must fit its conversion in the pattern; hence the widening at the calls.
std::string formatted(const char* pattern, auto... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

KxReadResult failure(KxFault fault, std::string message, std::optional<KxHeader> header = std::nullopt) {
  KxReadResult result;
  result.header = header;
  result.fault = fault;
  result.message = std::move(message);
  return result;
}

// Builds the file from its body: everything behind the head, at least as
// long as the head announces (checked by the caller).
KxFile assemble(const KxHeader& header, std::span<const std::uint8_t> body, std::uint64_t fileSize) {
  KxFile file;
  file.header = header;
  file.fileSize = fileSize;
  // Unsigned: it would wrap to a huge number if the file were shorter than announced, which
  // checkKxHeader has ruled out by now.
  file.trailingBytes = fileSize - announcedKxSize(header);
  std::size_t at = 0;
  // Each call moves on behind the part it returns, so the calls below must stay in the order of
  // the file. subspan checks no bounds.
  auto take = [&](std::size_t count) {
    auto part = body.subspan(at, count);
    at += count;
    return part;
  };
  if (header.screenCount > 0) {
    auto palette = take(kPaletteSize);
    file.palette.assign(palette.begin(), palette.end());
    auto screens = take(kScreenSize * header.screenCount);
    file.screens.assign(screens.begin(), screens.end());
  }
  auto words = take(2u * header.sequenceLength);
  file.sequence.reserve(header.sequenceLength);
  for (std::size_t i = 0; i < words.size(); i += 2) {
    file.sequence.push_back(static_cast<SequenceWord>(littleEndian16(words.data() + i)));
  }
  auto extra = take(header.extraLength);
  file.extra.assign(extra.begin(), extra.end());
  return file;
}

// A stream as a source: a file stream seeks and knows its size, any other
// stream is read through.
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}

  std::optional<std::uint64_t> remaining() override {
    const std::istream::pos_type here = in_.tellg();
    // tellg gives -1 on a stream that cannot seek, and also once an earlier read has hit the end.
    // Dropping failbit lets a pipe be read on; eofbit and badbit stay for read() to see.
    if (here == std::istream::pos_type(-1)) {
      in_.clear(in_.rdstate() & ~std::ios::failbit);
      return std::nullopt;
    }
    in_.seekg(0, std::ios::end);
    const std::istream::pos_type end = in_.tellg();
    in_.seekg(here);
    if (!in_ || end == std::istream::pos_type(-1) || end < here) {
      in_.clear(in_.rdstate() & ~std::ios::failbit);
      in_.seekg(here);
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(end - here);
  }

  // A read that runs into the end sets failbit as well as eofbit, so only badbit counts as an
  // error. gcount tells how many bytes came, and 0 stands for the end.
  std::ptrdiff_t read(std::span<std::uint8_t> buffer) override {
    if (in_.eof()) return 0;
    in_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    if (in_.bad()) return -1;
    return static_cast<std::ptrdiff_t>(in_.gcount());
  }

  std::int64_t skip(std::uint64_t count) override {
    if (const std::optional<std::uint64_t> left = remaining()) {
      // A file stream may be moved beyond its end without an error. Limiting the step to what is
      // left makes the value returned the true number of bytes passed, by which readKxFile
      // recognises a truncated file.
      const std::uint64_t passed = std::min(count, *left);
      in_.seekg(static_cast<std::streamoff>(passed), std::ios::cur);
      return in_.bad() ? -1 : static_cast<std::int64_t>(passed);
    }
    return skipByReading(*this, count);
  }

  std::string error() const override { return "read error"; }

 private:
  std::istream& in_;
};

KxFault headFault(std::uint64_t size, std::string* message) {
  if (message) *message = formatted("not a KX file: %llu bytes, shorter than the 47-byte head",
                                    static_cast<unsigned long long>(size));
  return KxFault::ShortHead;
}

}  // namespace

KxHeader decodeKxHeader(std::span<const std::uint8_t, kKxHeaderSize> bytes) {
  KxHeader header;
  header.firstByte = bytes[kHeadFirstByteOffset];
  header.format = bytes[kHeadFormatOffset];
  std::copy_n(bytes.begin() + kHeadTitleOffset, kTextFieldSize, header.title.begin());
  std::copy_n(bytes.begin() + kHeadAuthorOffset, kTextFieldSize, header.author.begin());
  header.screenCount = bytes[kHeadScreenCountOffset];
  header.sequenceLength = littleEndian16(bytes.data() + kHeadSequenceLengthOffset);
  header.extraLength = littleEndian16(bytes.data() + kHeadExtraLengthOffset);
  return header;
}

// With 2 screens, 10 words and 3 extra bytes: 47 + 768 + 128000 + 20 + 3 = 128838. Without a
// screen the palette falls away too, leaving 70.
std::uint64_t announcedKxSize(const KxHeader& header) {
  return std::uint64_t{kxFileSize(header.screenCount, header.sequenceLength)} + header.extraLength;
}

// The order of the tests decides which fault is reported when several apply. After None, the
// format is a valid index into the image tables and the counts are within their limits. Passing
// the largest 64-bit size tests the fields alone. `message` may be null.
KxFault checkKxHeader(const KxHeader& header, std::uint64_t fileSize, std::string* message) {
  auto fail = [&](KxFault fault, std::string text) {
    if (message) *message = std::move(text);
    return fault;
  };
  if (header.firstByte != kKxFirstByte) {
    return fail(KxFault::BadFirstByte,
                formatted("not a KX file: the first byte is 0x%02X, not 0x02", header.firstByte));
  }
  if (header.format > Small) {
    return fail(KxFault::BadFormat,
                formatted("not a KX file: format byte %u is none of LARGE (0), MEDIUM (1), SMALL (2)",
                          unsigned{header.format}));
  }
  if (header.screenCount > kMaxScreens) {
    return fail(KxFault::TooManyScreens,
                formatted("the head announces %u screens, more than %d", unsigned{header.screenCount},
                          kMaxScreens));
  }
  if (header.sequenceLength > kMaxSequenceWords) {
    return fail(KxFault::SequenceTooLong,
                formatted("the head announces a sequence of %u words, more than %d",
                          unsigned{header.sequenceLength}, kMaxSequenceWords));
  }
  std::uint64_t announced = announcedKxSize(header);
  if (fileSize < announced) {
    return fail(KxFault::Truncated,
                formatted("truncated: the head announces %llu bytes, the file has %llu",
                          static_cast<unsigned long long>(announced),
                          static_cast<unsigned long long>(fileSize)));
  }
  if (message) message->clear();
  return KxFault::None;
}

// Hands over to the two-argument overload. MEDIUM with 3 screens gives 3 * 4 = 12, so the frame
// words 0 to 11.
int frameLimit(const KxHeader& header) {
  return frameLimit(static_cast<ImageFormat>(header.format), header.screenCount);
}

KxReadResult parseKxFile(std::span<const std::uint8_t> bytes) {
  std::string message;
  if (bytes.size() < kKxHeaderSize) {
    KxFault fault = headFault(bytes.size(), &message);
    return failure(fault, message);
  }
  KxHeader header = decodeKxHeader(bytes.first<kKxHeaderSize>());
  if (KxFault fault = checkKxHeader(header, bytes.size(), &message); fault != KxFault::None) {
    return failure(fault, message, header);
  }
  KxReadResult result;
  result.header = header;
  result.file = assemble(header, bytes.subspan(kKxHeaderSize), bytes.size());
  return result;
}

KxReadResult readKxFile(ByteSource& in, KxParts parts) {
  std::array<std::uint8_t, kKxHeaderSize> head{};
  const std::ptrdiff_t got = readFully(in, head);
  if (got < 0) return failure(KxFault::ReadError, in.error());
  std::string message;
  if (static_cast<std::size_t>(got) < kKxHeaderSize) {
    KxFault fault = headFault(static_cast<std::uint64_t>(got), &message);
    return failure(fault, message);
  }
  const KxHeader header = decodeKxHeader(head);
  // The head's own fields first: they bound what the body may claim.
  if (KxFault fault = checkKxHeader(header, ~std::uint64_t{0}, &message); fault != KxFault::None) {
    return failure(fault, message, header);
  }
  const std::optional<std::uint64_t> rest = in.remaining();
  if (rest) {
    if (KxFault fault = checkKxHeader(header, kKxHeaderSize + *rest, &message); fault != KxFault::None) {
      return failure(fault, message, header);
    }
  }

  // Each part as announced; from a pipe a short part is a truncated file,
  // whose size is what came.
  std::uint64_t consumed = kKxHeaderSize;
  bool ended = false;
  auto take = [&](std::size_t count, std::vector<std::uint8_t>& into) {  // false on a read error
    constexpr std::size_t kChunk = 65536;
    while (into.size() < count) {
      const std::size_t before = into.size();
      // With a known size the part has been checked to be there and is read in one go. Otherwise
      // the vector grows by at most 65536 bytes a step: two screens, 128000 bytes, come as 65536
      // and then 62464.
      const std::size_t wanted = rest ? count - before : std::min(count - before, kChunk);
      into.resize(before + wanted);
      const std::ptrdiff_t step = readFully(in, std::span(into).subspan(before));
      if (step < 0) return false;
      into.resize(before + static_cast<std::size_t>(step));
      consumed += static_cast<std::uint64_t>(step);
      if (static_cast<std::size_t>(step) < wanted) {
        ended = true;
        break;
      }
    }
    return true;
  };
  // `consumed` is below the announced size whenever a part came short, so this check is made for
  // the message it writes; its result is known.
  auto truncated = [&] {
    checkKxHeader(header, consumed, &message);
    return failure(KxFault::Truncated, message, header);
  };

  KxFile file;
  file.header = header;
  if (header.screenCount > 0) {
    const std::size_t imageBytes = kPaletteSize + kScreenSize * header.screenCount;
    if (parts == KxParts::Whole) {
      if (!take(kPaletteSize, file.palette) || (!ended && !take(imageBytes - kPaletteSize, file.screens))) {
        return failure(KxFault::ReadError, in.error(), header);
      }
    } else {
      // The palette and the screens stay empty here although the head counts screens, so
      // KxFile::screen() must not be called on such a result.
      const std::int64_t passed = in.skip(imageBytes);
      if (passed < 0) return failure(KxFault::ReadError, in.error(), header);
      consumed += static_cast<std::uint64_t>(passed);
      ended = static_cast<std::uint64_t>(passed) < imageBytes;
    }
    if (ended) return truncated();
  }
  std::vector<std::uint8_t> words;
  if (!take(2u * header.sequenceLength, words)) return failure(KxFault::ReadError, in.error(), header);
  if (!ended && !take(header.extraLength, file.extra)) return failure(KxFault::ReadError, in.error(), header);
  if (ended) return truncated();
  file.sequence.reserve(header.sequenceLength);
  for (std::size_t i = 0; i < words.size(); i += 2) {
    file.sequence.push_back(static_cast<SequenceWord>(littleEndian16(words.data() + i)));
  }
  if (rest) {
    file.fileSize = kKxHeaderSize + *rest;
  } else {
    // The largest signed 64-bit number, so that the count skip returns fits its type: in effect,
    // pass over everything to the end.
    const std::int64_t trailing = in.skip(~std::uint64_t{0} >> 1);
    if (trailing < 0) return failure(KxFault::ReadError, in.error(), header);
    file.fileSize = consumed + static_cast<std::uint64_t>(trailing);
  }
  file.trailingBytes = file.fileSize - announcedKxSize(header);
  KxReadResult result;
  result.header = header;
  result.file = std::move(file);
  return result;
}

KxReadResult readKxFile(std::istream& in) {
  StreamSource source(in);
  return readKxFile(source);
}

ScreenReadResult parseScreenFile(std::span<const std::uint8_t> bytes) {
  ScreenReadResult result;
  if (bytes.size() < kScreenFileMinimumSize) {
    result.message = formatted("not a screen file: %llu bytes, fewer than the %u of head, palette and pixels",
                               static_cast<unsigned long long>(bytes.size()), kScreenFileMinimumSize);
    return result;
  }
  ScreenFile file;
  file.fileSize = bytes.size();
  auto palette = bytes.subspan(kScreenFilePaletteOffset, kPaletteSize);
  auto pixels = bytes.subspan(kScreenFilePixelOffset, kScreenSize);
  file.palette.assign(palette.begin(), palette.end());
  file.pixels.assign(pixels.begin(), pixels.end());
  result.file = std::move(file);
  return result;
}

ScreenReadResult readScreenFile(ByteSource& in) {
  std::vector<std::uint8_t> bytes(kScreenFileMinimumSize);
  const std::optional<std::uint64_t> size = in.remaining();
  // At most the 64778 bytes in use are read into memory, and a shorter file gets a buffer of its
  // own size. parseScreenFile then reports the shortfall.
  if (size && *size < kScreenFileMinimumSize) bytes.resize(static_cast<std::size_t>(*size));
  const std::ptrdiff_t got = readFully(in, bytes);
  if (got < 0) return {std::nullopt, in.error()};
  bytes.resize(static_cast<std::size_t>(got));
  std::uint64_t rest = 0;
  // Only the length behind the pixels matters: a file of 65000 bytes gives 222. A pipe that did
  // not fill the buffer has already ended.
  if (size) {
    rest = *size - bytes.size();
  } else if (bytes.size() == kScreenFileMinimumSize) {
    const std::int64_t passed = in.skip(~std::uint64_t{0} >> 1);
    if (passed < 0) return {std::nullopt, in.error()};
    rest = static_cast<std::uint64_t>(passed);
  }
  ScreenReadResult result = parseScreenFile(bytes);
  if (result.file) result.file->fileSize = bytes.size() + rest;
  return result;
}

ScreenReadResult readScreenFile(std::istream& in) {
  StreamSource source(in);
  return readScreenFile(source);
}

std::array<std::uint8_t, kPaletteSize> paletteToRgb8(std::span<const std::uint8_t> palette) {
  std::array<std::uint8_t, kPaletteSize> rgb{};
  std::size_t count = std::min<std::size_t>(palette.size(), kPaletteSize);
  // One byte above 63 makes the whole palette 8-bit. A palette shorter than 768 bytes leaves the
  // rest of the result zero.
  bool sixBit = std::all_of(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(count),
                            [](std::uint8_t v) { return v <= 63; });
  for (std::size_t i = 0; i < count; ++i) {
    // Adding 31, half of 63 rounded down, rounds to the nearest: 32 gives (8160 + 31) / 63 = 130,
    // and 63 gives 255.
    rgb[i] = sixBit ? static_cast<std::uint8_t>((palette[i] * 255 + 31) / 63) : palette[i];
  }
  return rgb;
}

}  // namespace kinetor::kx
