/*
 * Reads byte sources up to a wanted count or to their end, and implements them over memory and
 * over a host's raw read and seek. Since read() may return fewer bytes than asked, the free
 * functions loop until it gives zero or a negative result. Sources that know their size skip by
 * moving their position; the others come back to their own read() through skipByReading.
 */
#include "kx/byte_source.h"

#include <algorithm>
#include <cstring>

namespace kinetor::kx {

std::ptrdiff_t readFully(ByteSource& in, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::ptrdiff_t step = in.read(buffer.subspan(got));
    if (step < 0) return -1;
    if (step == 0) break;
    got += static_cast<std::size_t>(step);
  }
  return static_cast<std::ptrdiff_t>(got);
}

WholeRead readToEnd(ByteSource& in, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (const std::optional<std::uint64_t> size = in.remaining()) {
    if (*size > limit) return WholeRead::TooLarge;
    bytes.resize(static_cast<std::size_t>(*size));
    const std::ptrdiff_t got = readFully(in, bytes);
    if (got < 0) return WholeRead::ReadError;
    // Fewer bytes may arrive than the size promised, so the unfilled tail is cut off.
    bytes.resize(static_cast<std::size_t>(got));
    return WholeRead::Read;
  }
  std::uint8_t block[16384];
  for (;;) {
    const std::ptrdiff_t got = in.read(block);
    if (got < 0) return WholeRead::ReadError;
    if (got == 0) return WholeRead::Read;
    // Tested before the append, so bytes never outgrows limit: with 16384 held and a limit of
    // 20000, a block of 4000 is refused.
    if (bytes.size() + static_cast<std::size_t>(got) > limit) return WholeRead::TooLarge;
    bytes.insert(bytes.end(), block, block + got);
  }
}

std::int64_t skipByReading(ByteSource& in, std::uint64_t count) {
  std::uint8_t sink[16384];
  std::uint64_t passed = 0;
  while (passed < count) {
    const std::ptrdiff_t step =
        in.read(std::span(sink, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof sink, count - passed))));
    if (step < 0) return -1;
    if (step == 0) break;
    passed += static_cast<std::uint64_t>(step);
  }
  return static_cast<std::int64_t>(passed);
}

std::optional<std::uint64_t> MemorySource::remaining() {
  if (!seekable_) return std::nullopt;
  return bytes_.size() - at_;
}

std::ptrdiff_t MemorySource::read(std::span<std::uint8_t> buffer) {
  // A pipe delivers in small pieces: readers must not count on whole reads.
  std::size_t count = std::min(buffer.size(), bytes_.size() - at_);
  if (!seekable_) count = std::min<std::size_t>(count, 4093);
  if (count > 0) std::memcpy(buffer.data(), bytes_.data() + at_, count);
  at_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

std::int64_t MemorySource::skip(std::uint64_t count) {
  if (!seekable_) return skipByReading(*this, count);
  const auto passed = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - at_));
  at_ += passed;
  return static_cast<std::int64_t>(passed);
}

std::optional<std::uint64_t> HostSource::remaining() {
  if (!size_) return std::nullopt;
  // Reads of a sized source aren't capped at size_, so position_ can pass it and the unsigned
  // difference would wrap.
  return *size_ > position_ ? *size_ - position_ : 0;
}

std::ptrdiff_t HostSource::read(std::span<std::uint8_t> buffer) {
  if (!size_ && passed_ >= pipeLimit_) {
    error_ = "more than " + std::to_string(pipeLimit_ >> 20) + " MiB from a pipe, more than any KX file";
    return -1;
  }
  // Keeps passed_ from exceeding pipeLimit_: with 90 of 100 bytes passed, a larger buffer shrinks
  // to 10. Skipped pipe bytes count too.
  if (!size_) buffer = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), pipeLimit_ - passed_)));
  const std::ptrdiff_t got = readRaw(buffer, error_);
  if (got < 0) return -1;
  position_ += static_cast<std::uint64_t>(got);
  passed_ += static_cast<std::uint64_t>(got);
  return got;
}

std::int64_t HostSource::skip(std::uint64_t count) {
  if (!size_) return skipByReading(*this, count);
  const std::uint64_t passed = std::min(count, *remaining());
  // The target is absolute: at 100 of 150, a skip of 80 passes 50 and seeks to 150. A failed seek
  // leaves position_ unchanged.
  if (!seekRaw(position_ + passed, error_)) return -1;
  position_ += passed;
  return static_cast<std::int64_t>(passed);
}

}  // namespace kinetor::kx
