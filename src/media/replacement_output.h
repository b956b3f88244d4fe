// An output file written whole or not at all: the bytes go to a file beside
// the target (the compiler's replacement files), gathered into large writes,
// and commit() puts it in place in one step. Destroyed without a commit, it
// leaves the old file as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_services.h"
#include "platform/platform.h"

namespace kinetor::media {

class ReplacementOutput {
 public:
  // Check opened() and error() after. `link`: what a link at `path` gets.
  explicit ReplacementOutput(const std::string& path,
                             platform::LinkAtOutput link = platform::LinkAtOutput::WriteThrough);

  bool opened() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }  // one line, no file name

  // False once a write has failed.
  bool write(std::span<const std::uint8_t> bytes);
  bool write(std::string_view text) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // Writes out what is gathered, so that a full disk is met before any of
  // several outputs is put in place; false when that fails.
  bool flush();
  // Empty on success, else why the file was not put in place.
  std::string commit();

 private:
  std::unique_ptr<dos::DosFile> file_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
};

}  // namespace kinetor::media
