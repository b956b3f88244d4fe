/*
 * Moves whole items between the caller and the derived class's raw operations, reading through the
 * shared text reader and writing directly. Since the reader may hold bytes the caller has not
 * seen, a write first moves the host's position back over them.
 */
#include "dos/buffered_file.h"

#include <limits>

namespace kinetor::dos {

RawReader BufferedDosFile::raw() {
  return [this](char* buffer, std::size_t size) { return readRaw(buffer, size); };
}

std::size_t BufferedDosFile::readBlock(void* buffer, std::size_t itemSize, std::size_t count) {
  if (itemSize == 0 || count > std::numeric_limits<std::size_t>::max() / itemSize) return 0;
  bool failed = false;
  // A partial item at the end is not counted: 10 bytes read as items of 4 give 2.
  return reader_.read(static_cast<char*>(buffer), itemSize * count, raw(), failed) / itemSize;
}

bool BufferedDosFile::readLine(char* buffer, int size) { return reader_.readLine(buffer, size, raw()); }

std::size_t BufferedDosFile::writeBlock(const void* buffer, std::size_t itemSize, std::size_t count) {
  if (itemSize == 0 || count > std::numeric_limits<std::size_t>::max() / itemSize) return 0;
  // Bytes read ahead are not yet the caller's: the write goes where the
  // caller's reading stopped.
  if (const std::size_t ahead = reader_.readAhead(); ahead > 0 && !stepBack(ahead)) return 0;
  // If kept, the old bytes would be handed to the next read although the write has moved past
  // them.
  reader_.discard();
  const char* bytes = static_cast<const char*>(buffer);
  const std::size_t total = itemSize * count;
  std::size_t written = 0;
  while (written < total) {
    const std::size_t put = writeRaw(bytes + written, total - written);
    if (put == 0) break;
    written += put;
  }
  return written / itemSize;
}

}  // namespace kinetor::dos
