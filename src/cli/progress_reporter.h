// The one progress line of every long command: on standard error, only when
// it is a terminal that can take it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/progress.h"

namespace kinetor::cli {

// Draws a ProgressDisplay on `err` as the work reports to it, and clears it
// by finish() or at its end, whichever comes first, so that whatever the
// command prints next starts on a clean line.
class ProgressReporter final : public Progress {
 public:
  ProgressReporter(std::FILE* err, std::string what, std::string unit, std::uint64_t total, int columns);
  ~ProgressReporter() override { finish(); }
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  void update(std::uint64_t done) override;
  void finish();

 private:
  void put(const std::string& bytes);

  std::FILE* err_;
  ProgressDisplay display_;
  std::chrono::steady_clock::time_point start_;
};

// The progress of `total` `unit` of work on `what` ("WALK.gif", "frames"):
// a reporter when `err` is the standard error, that is a terminal, TERM is
// not "dumb" and the command is not quiet; otherwise one that shows nothing.
std::unique_ptr<Progress> progressFor(std::FILE* err, bool quiet, std::string what, std::string unit,
                                      std::uint64_t total);

}  // namespace kinetor::cli
