// What the KX reader reads from: a file it may seek, or a pipe it must read
// through. A file's reader skips what it is not asked for and learns the size
// from the file system, never by reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kinetor::kx {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The bytes from here to the end when known without reading them (a
  // file's size less the position); nothing for a pipe.
  virtual std::optional<std::uint64_t> remaining() = 0;
  // Up to buffer.size() bytes: how many were read, 0 at the end, -1 on a
  // read error (error() says which).
  virtual std::ptrdiff_t read(std::span<std::uint8_t> buffer) = 0;
  // Moves `count` bytes on, or to the end, seeking where it can: how many
  // were passed, -1 on a read error.
  virtual std::int64_t skip(std::uint64_t count) = 0;
  // Why the last read or skip failed, one line.
  virtual std::string error() const = 0;
};

// Reads until `buffer` is full or the source ends: the count read, -1 on error.
std::ptrdiff_t readFully(ByteSource& in, std::span<std::uint8_t> buffer);

// Reads the rest of the source into `bytes`, for a reader that takes a
// whole file: TooLarge, with nothing read, when a file's size tells it is
// longer than `limit`; TooLarge too when a pipe gives more than that.
enum class WholeRead { Read, ReadError, TooLarge };
WholeRead readToEnd(ByteSource& in, std::uint64_t limit, std::vector<std::uint8_t>& bytes);

// skip() for a source that cannot seek: reads and drops the bytes.
std::int64_t skipByReading(ByteSource& in, std::uint64_t count);

// Bytes in memory, for tests and for readers handed a whole file.
class MemorySource : public ByteSource {
 public:
  // With `seekable` false the source acts as a pipe: no size known.
  explicit MemorySource(std::span<const std::uint8_t> bytes, bool seekable = true)
      : bytes_(bytes), seekable_(seekable) {}
  std::optional<std::uint64_t> remaining() override;
  std::ptrdiff_t read(std::span<std::uint8_t> buffer) override;
  std::int64_t skip(std::uint64_t count) override;
  std::string error() const override { return {}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool seekable_;
};

// A host's file or pipe: the size bookkeeping, the cap on what a pipe may
// give and the skipping, over each platform's raw read and seek.
class HostSource : public ByteSource {
 public:
  // `size`: a file's size from where it stands; nothing for a pipe, which is
  // read through and fails past `pipeLimit` bytes.
  HostSource(std::optional<std::uint64_t> size, std::uint64_t pipeLimit) : size_(size), pipeLimit_(pipeLimit) {}

  std::optional<std::uint64_t> remaining() final;
  std::ptrdiff_t read(std::span<std::uint8_t> buffer) final;
  std::int64_t skip(std::uint64_t count) final;
  std::string error() const final { return error_; }

 protected:
  // Up to buffer.size() bytes, 0 at the end; -1 with `error` set.
  virtual std::ptrdiff_t readRaw(std::span<std::uint8_t> buffer, std::string& error) = 0;
  // To `offset` bytes past where the file stood at the start; false with
  // `error` set.
  virtual bool seekRaw(std::uint64_t offset, std::string& error) = 0;

 private:
  std::optional<std::uint64_t> size_;
  std::uint64_t pipeLimit_;
  std::uint64_t position_ = 0;
  std::uint64_t passed_ = 0;
  std::string error_;
};

}  // namespace kinetor::kx
