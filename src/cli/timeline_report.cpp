/*
 * Describes how a KX file plays, as text lines or as JSON. Both forms start from the same summary,
 * which counts image words and ticks instead of time, so one summary can be converted to a
 * duration at more than one speed. Word positions are passed on as the summary gives them, while
 * image numbers are made here from indices and start at 1.
 */
#include "cli/timeline_report.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace kinetor::cli {
namespace {

// "100 ms a frame, 10 ms a tick", or "83.33 ms a frame, ..." at --fps 12.
std::string describeSpeed(const kx::PlaySpeed& speed) {
  char text[80];
  const double frameMs = 1000.0 / speed.fps;
  if (1000 % speed.fps == 0) {
    std::snprintf(text, sizeof text, "%u ms a frame, %u ms a tick", 1000 / speed.fps, speed.tickMs);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms a frame, %u ms a tick", frameMs, speed.tickMs);
  }
  return text;
}

using json = nlohmann::ordered_json;

std::string plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void field(std::string& out, const char* name, const std::string& value) {
  char label[24];
  std::snprintf(label, sizeof label, "  %-12s", name);
  // `value` is a std::string, which makes this a string concatenation and not pointer arithmetic
  // on `label`.
  out += label + value + "\n";
}

kx::TimelineSummary summaryOf(const kx::KxFile& file) {
  return kx::summarizeTimeline(file.sequence, kx::frameLimit(file.header));
}

// Names the speed along with the time, because the text form can show two durations below each
// other.
std::string durationText(const kx::TimelineSummary& summary, const kx::PlaySpeed& speed) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f s", kx::seconds(summary.total, speed));
  return std::string(text) + " at " + describeSpeed(speed);
}

// Image numbers as a script writes them, from 1; runs as "12 to 16".
std::vector<std::pair<int, int>> neverShownRuns(const kx::TimelineSummary& summary) {
  std::vector<std::pair<int, int>> runs;
  for (std::size_t i = 0; i < summary.shown.size(); ++i) {
    if (summary.shown[i]) continue;
    const int number = static_cast<int>(i) + 1;
    // A number right behind the last run extends it; any other opens a new one. Unseen images 3,
    // 12, 13 and 14 become (3, 3) and (12, 14).
    if (!runs.empty() && runs.back().second == number - 1) {
      runs.back().second = number;
    } else {
      runs.emplace_back(number, number);
    }
  }
  return runs;
}

// Indexed by the numeric value of the kind, so the order must follow the enumeration. The names go
// into the JSON output, where a changed spelling is a change for its readers.
constexpr const char* kKindNames[kx::kSkippedWordKinds] = {
    "imageBeyondScreens", "loopEndWithoutLoop", "loopStartInLoop", "missingArgument", "otherNegative",
};

}  // namespace

std::string timelineText(const kx::KxFile& file, const kx::PlaySpeed& speed, bool speedGiven) {
  const kx::TimelineSummary summary = summaryOf(file);
  std::string out = "timeline:\n";
  // A frame is a picture of the play, as play and export count them:
  // consecutive words of one image are one frame.
  field(out, "frames", std::to_string(summary.shows) + " shown, " + durationText(summary, {}));
  // The line above always uses the default speed, from the empty braces; this one adds the
  // duration at the speed the user gave.
  if (speedGiven) field(out, "as asked", durationText(summary, speed));
  field(out, "made of", plural(summary.total.frameTimes, "image word", "image words") + " of a frame time and " +
                            plural(summary.total.ticks, "tick", "ticks") + " of D");

  std::string never;
  std::size_t neverCount = 0;
  // Joins the runs to "3, 12 to 14". neverCount adds up images and not runs, 1 + 3 = 4 here,
  // because a single run can still need the plural "images".
  for (const auto& [from, to] : neverShownRuns(summary)) {
    never += (never.empty() ? "" : ", ") + std::to_string(from) + (to > from ? " to " + std::to_string(to) : "");
    neverCount += static_cast<std::size_t>(to - from + 1);
  }
  field(out, "never shown", never.empty() ? "none" : (neverCount == 1 ? "image " : "images ") + never);

  if (summary.skipped.empty()) field(out, "skipped", "none");
  // Each skipped word gets its own line under the same label; with none, the line above says so
  // once.
  for (const kx::SkippedWordAt& at : summary.skipped) {
    field(out, "skipped", "word " + std::to_string(at.word) + ": " + std::string(kx::describe(at.kind)));
  }
  for (const kx::LoopAt& loop : summary.loopsOfZeroOrOne) {
    field(out, "loop", "word " + std::to_string(loop.word) + ": a count of " + std::to_string(loop.count) +
                           ", the body plays once");
  }
  if (summary.openLoop) {
    field(out, "loop", "word " + std::to_string(*summary.openLoop) + ": never closed, plays once to the end");
  }
  // Both parts are needed: an end word that is the last word of the sequence has nothing behind it
  // and is reported as "nothing".
  if (summary.endWord && summary.wordsBehindEnd > 0) {
    field(out, "behind E", plural(summary.wordsBehindEnd, "word", "words") + " after word " +
                               std::to_string(*summary.endWord) + ", never played");
  } else {
    field(out, "behind E", "nothing");
  }
  return out;
}

// Carries the same facts as timelineText in a fixed set of keys. A missing end word or open loop
// is null, and lists without entries stay as empty arrays.
json timelineJson(const kx::KxFile& file, const kx::PlaySpeed& speed) {
  const kx::TimelineSummary summary = summaryOf(file);
  json never = json::array();
  for (std::size_t i = 0; i < summary.shown.size(); ++i) {
    // Lists each number by itself, unlike the runs in the text, so a reader need not parse ranges.
    if (!summary.shown[i]) never.push_back(i + 1);
  }
  json skipped = json::array();
  for (const kx::SkippedWordAt& at : summary.skipped) {
    // The JSON library turns a braced list into an object when each entry is a pair that starts
    // with a string. An entry of another shape would turn the whole into an array.
    skipped.push_back({{"word", at.word},
                       {"kind", kKindNames[static_cast<int>(at.kind)]},
                       {"text", std::string(kx::describe(at.kind))}});
  }
  json loops = json::array();
  for (const kx::LoopAt& loop : summary.loopsOfZeroOrOne) loops.push_back({{"word", loop.word}, {"count", loop.count}});
  // The outer durationMs is for the default speed, while the one inside "speed" belongs to the fps
  // and tickMs beside it. Both are present even when the user gave no speed.
  return {
      {"frames", summary.shows},
      {"imageWords", summary.total.frameTimes},
      {"holdTicks", summary.total.ticks},
      {"durationMs", kx::roundedTime(summary.total, {}, 1000)},
      {"speed",
       {{"fps", speed.fps}, {"tickMs", speed.tickMs}, {"durationMs", kx::roundedTime(summary.total, speed, 1000)}}},
      {"neverShown", never},
      {"skipped", skipped},
      {"loopsOfZeroOrOne", loops},
      {"end", summary.endWord ? json{{"word", *summary.endWord}, {"wordsBehind", summary.wordsBehindEnd}} : json(nullptr)},
      {"openLoop", summary.openLoop ? json(*summary.openLoop) : json(nullptr)},
  };
}

}  // namespace kinetor::cli
