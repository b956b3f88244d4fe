// A file that lives in a string: what is written to it lands there, for work
// whose output is used at once and never stored (a script played without
// its KX file being written).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "dos/dos_services.h"

namespace kinetor::dos {

class MemoryFile final : public DosFile {
 public:
  // `bytes` must outlive the file; it is emptied first.
  explicit MemoryFile(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }

  std::size_t readBlock(void* buffer, std::size_t itemSize, std::size_t count) override {
    const std::size_t items = itemSize == 0 ? 0 : std::min(count, (bytes_.size() - position_) / itemSize);
    std::memcpy(buffer, bytes_.data() + position_, items * itemSize);
    position_ += items * itemSize;
    return items;
  }
  std::size_t writeBlock(const void* buffer, std::size_t itemSize, std::size_t count) override {
    const std::size_t size = itemSize * count;
    if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
    std::memcpy(bytes_.data() + position_, buffer, size);
    position_ += size;
    return count;
  }
  int seekFile(std::uint32_t offset) override {
    if (offset > bytes_.size()) return -1;
    position_ = offset;
    return 0;
  }
  bool readLine(char*, int) override { return false; }
  int commit() override { return 0; }

 private:
  std::string& bytes_;
  std::size_t position_ = 0;
};

}  // namespace kinetor::dos
