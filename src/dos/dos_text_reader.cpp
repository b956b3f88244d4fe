/*
 * Filters raw blocks into the bytes a DOS stream gives out. readLine and read both draw on
 * nextByte, which refills the shared window from start_ to end_ only once it is empty, so the two
 * can be mixed on one source without losing bytes. When the source's position moves, discard must
 * run before the next read, or bytes from the old place come out.
 */
#include "dos/dos_text_reader.h"

namespace kinetor::dos {

namespace {
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 0x1A;
}  // namespace

DosTextReader::DosTextReader(bool textMode, std::size_t capacity)
    : textMode_(textMode),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity == 0 ? 1 : capacity)),
      capacity_(capacity == 0 ? 1 : capacity) {}

void DosTextReader::discard() {
  start_ = end_ = 0;
  textEnded_ = false;
}

int DosTextReader::nextByte(const RawReader& raw) {
  for (;;) {
    if (textEnded_) return kEnd;
    if (start_ == end_) {
      start_ = end_ = 0;
      const std::ptrdiff_t got = raw(buffer_.get(), capacity_);
      if (got < 0) return kFailed;
      if (got == 0) return kEnd;
      end_ = static_cast<std::size_t>(got);
    }
    const char c = buffer_[start_];
    if (textMode_) {
      if (c == kEndOfText) {
        textEnded_ = true;  // left unread, so the position stays on it
        return kEnd;
      }
      if (c == kCarriageReturn) {
        ++start_;
        continue;
      }
    }
    ++start_;
    // Going through unsigned char keeps byte 0xFF at 255; sign-extended it would be -1, the value
    // of kEnd.
    return static_cast<unsigned char>(c);
  }
}

bool DosTextReader::readLine(char* buffer, int size, const RawReader& raw) {
  if (size < 2) return false;
  int length = 0;
  while (length < size - 1) {
    const int c = nextByte(raw);
    if (c < 0) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (length == 0) return false;
  buffer[length] = '\0';
  return true;
}

std::size_t DosTextReader::read(char* buffer, std::size_t size, const RawReader& raw, bool& failed) {
  failed = false;
  std::size_t length = 0;
  while (length < size) {
    // The window must be empty here, or bytes read ahead would be overtaken. With a capacity of
    // 16384 and 40000 bytes wanted, a first raw read giving 30000 leaves 10000, which go through
    // the buffer.
    if (!textMode_ && start_ == end_ && size - length >= capacity_) {
      // A large binary read goes straight to the caller's buffer.
      const std::ptrdiff_t got = raw(buffer + length, size - length);
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) break;
      length += static_cast<std::size_t>(got);
      continue;
    }
    const int c = nextByte(raw);
    if (c == kFailed) {
      failed = true;
      break;
    }
    if (c == kEnd) break;
    buffer[length++] = static_cast<char>(c);
  }
  return length;
}

}  // namespace kinetor::dos
