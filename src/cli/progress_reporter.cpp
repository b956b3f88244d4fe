/*
 * Draws a progress line by passing the elapsed time and the work done to a display object and
 * writing the bytes it returns. progressFor decides whether there is a line at all and otherwise
 * hands out an object that shows nothing, so callers need no test of their own.
 */
#include "cli/progress_reporter.h"

#include <string_view>

#include "platform/platform.h"

namespace kinetor::cli {

// A width of 0 or less becomes 1, since a negative one would turn into a huge std::size_t.
ProgressReporter::ProgressReporter(std::FILE* err, std::string what, std::string unit, std::uint64_t total,
                                   int columns)
    : err_(err),
      display_(std::move(what), std::move(unit), total, static_cast<std::size_t>(columns > 0 ? columns : 1)),
      start_(std::chrono::steady_clock::now()) {}

void ProgressReporter::update(std::uint64_t done) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  put(display_.update(done, seconds));
}

void ProgressReporter::finish() { put(display_.clear()); }

void ProgressReporter::put(const std::string& bytes) {
  if (bytes.empty()) return;
  std::fwrite(bytes.data(), 1, bytes.size(), err_);
  // The line need not end in a newline, so a buffered stream could hold it back without this.
  std::fflush(err_);
}

std::unique_ptr<Progress> progressFor(std::FILE* err, bool quiet, std::string what, std::string unit,
                                      std::uint64_t total) {
  // The width below is asked of standard error, so it would not apply to another stream.
  if (quiet || err != stderr) return std::make_unique<NoProgress>();
  const char* term = platform::environmentVariable("TERM");
  if (term && std::string_view(term) == "dumb") return std::make_unique<NoProgress>();
  const std::optional<int> columns = platform::standardErrorColumns();
  if (!columns) return std::make_unique<NoProgress>();
  return std::make_unique<ProgressReporter>(err, std::move(what), std::move(unit), total, *columns);
}

}  // namespace kinetor::cli
