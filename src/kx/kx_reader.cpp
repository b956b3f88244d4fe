#include "kx/kx_reader.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "kx/sequence_grammar.h"

namespace kinetor::kx {
namespace {

std::uint16_t littleEndian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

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
  file.trailingBytes = fileSize - announcedKxSize(header);
  std::size_t at = 0;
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

// Bytes left in the stream: by seeking where the stream can (a file), else
// by reading them (a pipe).
std::uint64_t remainingBytes(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here != std::istream::pos_type(-1)) {
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    if (in && end != std::istream::pos_type(-1) && end >= here) return static_cast<std::uint64_t>(end - here);
    in.clear();
    in.seekg(here);
  }
  std::uint64_t count = 0;
  char sink[4096];
  while (in.read(sink, sizeof sink) || in.gcount() > 0) count += static_cast<std::uint64_t>(in.gcount());
  return count;
}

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

std::uint64_t announcedKxSize(const KxHeader& header) {
  return std::uint64_t{kxFileSize(header.screenCount, header.sequenceLength)} + header.extraLength;
}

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

std::string decodeTextField(std::span<const std::uint8_t> field) {
  std::string text;
  for (std::uint8_t byte : field) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(~byte & 0xFF));
  }
  return text;
}

std::string_view formatKeyword(std::uint8_t format) {
  switch (format) {
    case Large: return "LARGE";
    case Medium: return "MEDIUM";
    case Small: return "SMALL";
    default: return "";
  }
}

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

KxReadResult readKxFile(std::istream& in) {
  std::array<std::uint8_t, kKxHeaderSize> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  auto got = static_cast<std::uint64_t>(in.gcount());
  if (in.bad()) return failure(KxFault::ReadError, "read error");
  std::string message;
  if (got < kKxHeaderSize) {
    KxFault fault = headFault(got, &message);
    return failure(fault, message);
  }
  KxHeader header = decodeKxHeader(head);
  // The head's own fields first: they bound what the body may claim.
  if (KxFault fault = checkKxHeader(header, ~std::uint64_t{0}, &message); fault != KxFault::None) {
    return failure(fault, message, header);
  }
  // The body grows only as the stream delivers it, so a head that lies
  // about the size costs no more memory than the bytes really there.
  std::uint64_t wanted = announcedKxSize(header) - kKxHeaderSize;
  std::vector<std::uint8_t> body;
  constexpr std::size_t kChunk = 65536;
  while (body.size() < wanted && in) {
    std::size_t before = body.size();
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, wanted - before));
    body.resize(before + step);
    in.read(reinterpret_cast<char*>(body.data() + before), static_cast<std::streamsize>(step));
    body.resize(before + static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return failure(KxFault::ReadError, "read error");
  std::uint64_t trailing = 0;
  if (body.size() == wanted && in) {
    trailing = remainingBytes(in);
    if (in.bad()) return failure(KxFault::ReadError, "read error");
  }
  std::uint64_t fileSize = kKxHeaderSize + body.size() + trailing;
  if (KxFault fault = checkKxHeader(header, fileSize, &message); fault != KxFault::None) {
    return failure(fault, message, header);
  }
  KxReadResult result;
  result.header = header;
  result.file = assemble(header, body, fileSize);
  return result;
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

ScreenReadResult readScreenFile(std::istream& in) {
  std::vector<std::uint8_t> bytes(kScreenFileMinimumSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto got = static_cast<std::uint64_t>(in.gcount());
  if (in.bad()) return {std::nullopt, "read error"};
  bytes.resize(static_cast<std::size_t>(got));
  std::uint64_t rest = 0;
  if (got == kScreenFileMinimumSize) {
    in.ignore(std::numeric_limits<std::streamsize>::max());
    rest = static_cast<std::uint64_t>(in.gcount());
  }
  ScreenReadResult result = parseScreenFile(bytes);
  if (result.file) result.file->fileSize = got + rest;
  return result;
}

std::array<std::uint8_t, kPaletteSize> paletteToRgb8(std::span<const std::uint8_t> palette) {
  std::array<std::uint8_t, kPaletteSize> rgb{};
  std::size_t count = std::min<std::size_t>(palette.size(), kPaletteSize);
  bool sixBit = std::all_of(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(count),
                            [](std::uint8_t v) { return v <= 63; });
  for (std::size_t i = 0; i < count; ++i) {
    rgb[i] = sixBit ? static_cast<std::uint8_t>((palette[i] * 255 + 31) / 63) : palette[i];
  }
  return rgb;
}

}  // namespace kinetor::kx
