// A DOS file over a host's raw reads and writes: reading by the rules of
// DosTextReader, whole items moved, and writes that go where the caller's
// reading stopped. Each platform's file supplies the three raw operations.
#pragma once

#include <cstddef>

#include "dos/dos_services.h"
#include "dos/dos_text_reader.h"

namespace kinetor::dos {

class BufferedDosFile : public DosFile {
 public:
  std::size_t readBlock(void* buffer, std::size_t itemSize, std::size_t count) final;
  // Text mode writes the bytes as given: the program writes no text files.
  std::size_t writeBlock(const void* buffer, std::size_t itemSize, std::size_t count) final;
  bool readLine(char* buffer, int size) final;

 protected:
  explicit BufferedDosFile(bool textMode) : reader_(textMode) {}

  // Reads raw bytes: the count, 0 at the end of the file, -1 when the read
  // failed (reported as it must be).
  virtual std::ptrdiff_t readRaw(char* buffer, std::size_t size) = 0;
  // Writes some of the bytes: the count written, 0 when the write failed (a
  // full disk, or an error reported as it must be).
  virtual std::size_t writeRaw(const char* bytes, std::size_t size) = 0;
  // Moves the host's position back by `bytes`; false (reported) on failure.
  virtual bool stepBack(std::size_t bytes) = 0;
  // For a seek: the bytes read ahead are forgotten.
  void discardReadAhead() { reader_.discard(); }

 private:
  RawReader raw();

  DosTextReader reader_;
};

}  // namespace kinetor::dos
