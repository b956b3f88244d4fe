// Reading a file the way a DOS program's C library does, over any byte source:
// in text mode every carriage return is dropped and a Ctrl-Z (0x1A) ends the
// text; lines keep their line feed. Zero bytes pass through as data. The POSIX
// services and the test double both read through this, so both agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kinetor::dos {

// Reads raw bytes into buffer: the count read, 0 at the end of the file, -1
// when the read failed (the source has already reported it as it must).
using RawReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

class DosTextReader {
 public:
  static constexpr std::size_t kDefaultCapacity = 16 * 1024;

  explicit DosTextReader(bool textMode, std::size_t capacity = kDefaultCapacity);

  // fgets: at most size - 1 characters, up to and including a line feed,
  // zero-terminated. False, buffer untouched, when the text ends or a read
  // fails before the first character.
  bool readLine(char* buffer, int size, const RawReader& raw);

  // Up to size bytes of content as the mode reads it; `failed` tells a failed
  // raw read apart from the end of the text.
  std::size_t read(char* buffer, std::size_t size, const RawReader& raw, bool& failed);

  // Forgets the bytes read ahead and a Ctrl-Z seen: the file position moves.
  void discard();

  // Raw bytes taken from the source but not yet given out: the file position
  // the caller sees is this far behind the source's.
  std::size_t readAhead() const { return end_ - start_; }

 private:
  static constexpr int kEnd = -1;
  static constexpr int kFailed = -2;
  int nextByte(const RawReader& raw);

  bool textMode_;
  // Left as it comes: a file that is only written never touches its pages.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool textEnded_ = false;  // a Ctrl-Z was read: nothing follows until a seek
};

}  // namespace kinetor::dos
