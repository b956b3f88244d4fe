#include "media/replacement_output.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace kinetor::media {
namespace {

constexpr std::size_t kWriteSize = 1 << 16;

// Why a write failed: the system's word for it where the services left one
// (a full disk, a file-size limit), else a plain one.
std::string writeFailure(int error) { return error ? std::strerror(error) : "write error"; }

}  // namespace

// In the body: error_, declared after file_, exists only once the members
// are made.
ReplacementOutput::ReplacementOutput(const std::string& path, platform::LinkAtOutput link) {
  file_ = platform::createHostReplacement(path, error_, link);
  buffer_.reserve(kWriteSize);
}

bool ReplacementOutput::flush() {
  if (!file_ || !error_.empty()) return false;
  errno = 0;
  if (!buffer_.empty() && file_->writeBlock(buffer_.data(), buffer_.size(), 1) != 1) {
    error_ = writeFailure(errno);
    return false;
  }
  buffer_.clear();
  return true;
}

bool ReplacementOutput::write(std::span<const std::uint8_t> bytes) {
  if (!file_ || !error_.empty()) return false;
  if (buffer_.size() + bytes.size() > kWriteSize && !flush()) return false;
  if (bytes.size() >= kWriteSize) {
    errno = 0;
    if (file_->writeBlock(bytes.data(), bytes.size(), 1) != 1) {
      error_ = writeFailure(errno);
      return false;
    }
    return true;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

std::string ReplacementOutput::commit() {
  if (!flush()) return error_.empty() ? "cannot be created" : error_;
  if (file_->commit() != 0) return "cannot be put in place";
  file_.reset();
  return {};
}

}  // namespace kinetor::media
