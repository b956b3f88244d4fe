/*
 * Turns a count of finished work and the seconds elapsed into a status line redrawn in place.
 * ProgressDisplay::update decides whether a redraw is due, progressLine fits the text to the
 * width, and clear blanks it for good. Nothing here reads a clock or writes to the terminal: the
 * caller passes the time and must send each returned string in order, since drawnLength_ assumes
 * the earlier ones reached the screen.
 */
#include "core/progress.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/utf8.h"

namespace kinetor {
namespace {

// The work shows once it has run this long, or once, having run a quarter
// of a second, its rate says it will.
constexpr double kShowAfter = 1.0;
constexpr double kJudgeAfter = 0.25;
constexpr double kRedrawEvery = 0.1;

// Characters, not bytes: a UTF-8 sequence takes one column.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += !utf8::isContinuation(static_cast<unsigned char>(c));
  return count;
}

// The last `count` characters of `text`.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
  std::size_t at = text.size();
  for (std::size_t kept = 0; at > 0 && kept < count;) {
    --at;
    // Only a byte that starts a character counts, so the cut never falls inside a UTF-8 sequence.
    kept += !utf8::isContinuation(static_cast<unsigned char>(text[at]));
  }
  return text.substr(at);
}

// The first `count` characters of `text`.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t kept = 0; at < text.size(); ++at) {
    // Stops at the start of character count + 1, which keeps the last wanted character's
    // continuation bytes.
    if (!utf8::isContinuation(static_cast<unsigned char>(text[at])) && kept++ == count) break;
  }
  return text.substr(0, at);
}

std::string duration(double seconds) {
  // Rounds up, so 0.2 seconds left reads 0:01 and not 0:00.
  const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
  }
  return text;
}

std::string rate(double perSecond) {
  char text[48];
  std::snprintf(text, sizeof text, perSecond < 10 ? "%.1f" : "%.0f", perSecond);
  return text;
}

}  // namespace

std::string progressLine(std::string_view what, std::string_view unit, std::uint64_t done, std::uint64_t total,
                         double seconds, std::size_t columns) {
  std::string figures = ": " + std::to_string(done) + " of " + std::to_string(total) + " " + std::string(unit);
  if (done > 0 && seconds > 0) {
    const double perSecond = static_cast<double>(done) / seconds;
    // The subtraction is unsigned and would wrap if done passed total, so that case counts as
    // nothing left.
    figures += ", " + rate(perSecond) + " a second, " +
               duration(static_cast<double>(total > done ? total - done : 0) / perSecond) + " left";
  }
  const std::size_t room = columns > 0 ? columns - 1 : 0;
  const std::size_t needed = characters(what) + characters(figures);
  if (needed <= room) return std::string(what) + figures;
  constexpr std::string_view kCut = "...";
  const std::size_t figureLength = characters(figures);
  // Strictly less, so at least one character of the name follows the dots.
  if (figureLength + kCut.size() < room) {
    return std::string(kCut) + std::string(lastCharacters(what, room - figureLength - kCut.size())) + figures;
  }
  // Drops the leading ": " along with the name. The view points into a temporary string, which
  // lives just until the returned copy is made.
  return std::string(firstCharacters(figures.substr(2), room));
}

ProgressDisplay::ProgressDisplay(std::string what, std::string unit, std::uint64_t total, std::size_t columns)
    : what_(std::move(what)), unit_(std::move(unit)), total_(total), columns_(columns) {}

std::string ProgressDisplay::update(std::uint64_t done, double seconds) {
  if (cleared_ || total_ == 0) return {};
  if (!shown()) {
    const bool looksLong =
        seconds >= kShowAfter ||
        (seconds >= kJudgeAfter && done > 0 && seconds * static_cast<double>(total_) / static_cast<double>(done) > kShowAfter);
    if (!looksLong) return {};
  } else if (seconds - drawnAt_ < kRedrawEvery) {
    return {};
  }
  const std::string line = progressLine(what_, unit_, done, total_, seconds, columns_);
  const std::size_t length = characters(line);
  std::string out = "\r" + line;
  // What is left of a longer line before is blanked.
  if (length < drawnLength_) out.append(drawnLength_ - length, ' ');
  // At least 1, because shown() reads this length: an empty line in a zero-width terminal must
  // still count as drawn, or the redraw limit would be skipped.
  drawnLength_ = std::max<std::size_t>({drawnLength_, length, 1});
  drawnAt_ = seconds;
  return out;
}

std::string ProgressDisplay::clear() {
  // Set before the early return, so a display that never drew stays silent too.
  cleared_ = true;
  if (!shown()) return {};
  std::string out = "\r" + std::string(drawnLength_, ' ') + "\r";
  drawnLength_ = 0;
  return out;
}

}  // namespace kinetor
