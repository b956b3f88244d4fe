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

}  // namespace kinetor::kx
