/*
 * Turns the sequence words into what is seen: shows, in which repeats of the same image and the
 * holds behind it merge into one. TimelineCursor hands the shows out one by one, while
 * summarizeTimeline adds up the whole play without walking the repetitions. Both read words
 * through decodeAt and look into loop bodies with scanBody, so they agree on which words are
 * skipped. Loops do not nest. Time is kept as frame times and ticks until roundedTime or seconds
 * applies a speed.
 */
#include "kx/timeline.h"

#include <algorithm>

namespace kinetor::kx {
namespace {

// What the word at a position means, given whether a loop is open there.
enum class ItemKind : std::uint8_t { Frame, Hold, LoopStart, LoopEnd, End, Skip };

// `length` is 2 where the word takes the next one as its argument. A skipped word counts 1, so
// what follows it is read as a word of its own: the count behind a loop start inside a loop may
// play as a frame.
struct Item {
  ItemKind kind = ItemKind::Skip;
  std::size_t length = 1;
  std::uint32_t value = 0;  // the frame, the ticks, the loop count
  SkippedWord skipped{};
};

Item decodeAt(std::span<const SequenceWord> words, std::size_t pos, int frameLimit, bool inLoop) {
  const SequenceWord word = words[pos];
  const bool hasArgument = pos + 1 < words.size();
  auto skip = [](SkippedWord kind) { return Item{ItemKind::Skip, 1, 0, kind}; };
  if (word >= 0) {
    if (word < frameLimit) return Item{ItemKind::Frame, 1, static_cast<std::uint32_t>(word)};
    return skip(SkippedWord::FrameBeyondScreens);
  }
  switch (word) {
    case kLoopStartWord:
      if (inLoop) return skip(SkippedWord::LoopStartInLoop);
      if (!hasArgument) return skip(SkippedWord::MissingArgument);
      // The cast to 16 bits unsigned keeps a stored 0xFFFF at 65535; widened straight from the
      // signed word it would become 4294967295.
      return Item{ItemKind::LoopStart, 2, static_cast<std::uint16_t>(words[pos + 1])};
    case kLoopEndWord:
      return inLoop ? Item{ItemKind::LoopEnd} : skip(SkippedWord::LoopEndWithoutLoop);
    case kDelayWord:
      if (!hasArgument) return skip(SkippedWord::MissingArgument);
      return Item{ItemKind::Hold, 2, static_cast<std::uint16_t>(words[pos + 1])};
    case kEndWord:
      return Item{ItemKind::End};
    default:
      return skip(SkippedWord::OtherNegative);
  }
}

// A stretch of play added up: the shows it starts once merged, and the ticks
// held before its first image, which belong to whatever is on view before it.
struct Segment {
  Duration total;
  // Also counted in total.ticks: whoever gives these ticks to the image before must take them off
  // the total.
  std::uint64_t leadingTicks = 0;
  std::size_t leadingWord = 0;
  std::uint64_t shows = 0;  // shows of an image, the leading hold not counted
  int first = kBlankFrame;
  std::size_t firstWord = 0;
  int last = kBlankFrame;

  // Adds `next` as played behind this stretch. Its leading hold stays a leading one only while no
  // image has been shown; otherwise it falls on `last` and is covered by the total.
  void append(const Segment& next) {
    total += next.total;
    if (next.shows == 0) {
      if (shows == 0) {
        if (leadingTicks == 0) leadingWord = next.leadingWord;
        leadingTicks += next.leadingTicks;
      }
      return;
    }
    if (shows == 0) {
      if (leadingTicks == 0) leadingWord = next.leadingWord;
      leadingTicks += next.leadingTicks;
      first = next.first;
      firstWord = next.firstWord;
      shows = next.shows;
    } else {
      // Images A B followed by B C make 2 + 2 - 1 = 3 shows, as the two B run together.
      shows += next.shows - (last == next.first ? 1 : 0);
    }
    last = next.last;
  }

  void addFrame(int frame, std::size_t word) {
    Segment one;
    one.total.frameTimes = 1;
    one.shows = 1;
    one.first = one.last = frame;
    one.firstWord = word;
    append(one);
  }

  void addHold(std::uint64_t ticks, std::size_t word) {
    Segment hold;
    hold.total.ticks = hold.leadingTicks = ticks;
    hold.leadingWord = word;
    append(hold);
  }
};

// A loop's body played `count` times: after the first time its leading
// hold falls on the body's own last image, and its last image merges with
// its first.
Segment repeated(const Segment& body, std::uint64_t count) {
  // `count` must be at least 1, or count - 1 wraps. The body A B A played 3 times gives 3 * 3 - 2
  // = 7 shows; a single image played 5 times gives 5 - 4 = 1.
  Segment out = body;
  out.total.frameTimes *= count;
  out.total.ticks *= count;
  if (body.shows == 0) {
    out.leadingTicks *= count;
  } else {
    out.shows = count * body.shows - (count - 1) * (body.first == body.last ? 1 : 0);
  }
  return out;
}

// Who wants to know what a pass over the words met.
struct Recorder {
  // A null list is not filled; the kinds are noted either way, one bit for each. `shown` needs
  // frameLimit entries, since decodeAt lets through the frames below that.
  std::vector<bool>* shown = nullptr;
  std::vector<SkippedWordAt>* skipped = nullptr;
  std::uint8_t kinds = 0;

  void frame(std::uint32_t frame) {
    if (shown) (*shown)[frame] = true;
  }
  void skip(std::size_t word, SkippedWord kind) {
    kinds |= static_cast<std::uint8_t>(1u << static_cast<int>(kind));
    if (skipped) skipped->push_back({word, kind});
  }
};

struct BodyScan {
  Segment segment;
  std::size_t end = 0;  // the loop end, the E, or the end of the words
  bool closed = false;  // a loop end was met
  bool ended = false;   // an E was met
};

// One time through a loop's body from `start`, inside the loop.
BodyScan scanBody(std::span<const SequenceWord> words, std::size_t start, int frameLimit, Recorder& recorder) {
  BodyScan scan;
  std::size_t pos = start;
  while (pos < words.size()) {
    const Item item = decodeAt(words, pos, frameLimit, true);
    switch (item.kind) {
      case ItemKind::Frame:
        scan.segment.addFrame(static_cast<int>(item.value), pos);
        recorder.frame(item.value);
        break;
      case ItemKind::Hold:
        scan.segment.addHold(item.value, pos);
        break;
      case ItemKind::Skip:
        recorder.skip(pos, item.skipped);
        break;
      case ItemKind::End:
        scan.ended = true;
        scan.end = pos;
        return scan;
      case ItemKind::LoopEnd:
        scan.closed = true;
        scan.end = pos;
        return scan;
      case ItemKind::LoopStart:  // never inside a loop
        break;
    }
    pos += item.length;
  }
  scan.end = words.size();
  return scan;
}

// A loop with a count of 0 still plays once; repeated() and the cursor's countdown rely on it.
std::uint32_t playCount(std::uint32_t count) { return std::max<std::uint32_t>(count, 1); }

}  // namespace

// Copies row by row into `out`, packed without gaps, which must hold width * height bytes. Image 3
// of MEDIUM stands at x 160, y 100, so its first row starts at 100 * 320 + 160 = 32160.
void copyImage(std::span<const std::uint8_t> screen, ImageFormat format, int image, std::span<std::uint8_t> out) {
  const ImageRect rect = imageRect(format, image);
  for (int y = 0; y < rect.height; ++y) {
    auto row = screen.subspan(static_cast<std::size_t>(rect.y + y) * kScreenWidth + rect.x, rect.width);
    std::copy(row.begin(), row.end(), out.begin() + static_cast<std::ptrdiff_t>(y) * rect.width);
  }
}

std::uint64_t roundedTime(const Duration& time, const PlaySpeed& speed, std::uint32_t unitsPerSecond) {
  // frameTimes * U / fps + ticks * tickMs * U / 1000, each split into whole
  // units and a remainder so nothing overflows 64 bits.
  const std::uint64_t units = unitsPerSecond;
  const std::uint64_t fps = speed.fps;
  const std::uint64_t frameUnits = time.frameTimes * units;
  const std::uint64_t tickMs = time.ticks * speed.tickMs;
  const std::uint64_t whole = frameUnits / fps + tickMs / 1000 * units + tickMs % 1000 * units / 1000;
  const std::uint64_t frameRest = frameUnits % fps;          // in 1/fps units
  const std::uint64_t tickRest = tickMs % 1000 * units % 1000;  // in 1/1000 units
  // Both remainders are brought to the denominator 1000 * fps and rounded once, halves upwards.
  // With 100 units a second at 3 fps, 2 frames give 66 whole and a rest of 2: (4000 + 3000) / 6000
  // adds 1, making 67. fps must not be 0.
  return whole + (2 * (frameRest * 1000 + tickRest * fps) + 1000 * fps) / (2000 * fps);
}

double seconds(const Duration& time, const PlaySpeed& speed) {
  return static_cast<double>(time.frameTimes) / speed.fps +
         static_cast<double>(time.ticks) * speed.tickMs / 1000.0;
}

std::string_view describe(SkippedWord kind) {
  switch (kind) {
    case SkippedWord::FrameBeyondScreens: return "an image beyond the screens";
    case SkippedWord::LoopEndWithoutLoop: return "a loop end with no loop open";
    case SkippedWord::LoopStartInLoop: return "a loop start inside a loop";
    case SkippedWord::MissingArgument: return "a loop start or D with no number behind it";
    case SkippedWord::OtherNegative: return "a negative word that is no command";
  }
  return "";
}

TimelineCursor::TimelineCursor(std::span<const SequenceWord> words, int frameLimit)
    : words_(words), frameLimit_(frameLimit) {}

std::optional<Show> TimelineCursor::flush() {
  std::optional<Show> show = pending_;
  pending_.reset();
  return show;
}

// The same image lengthens the show under way, which keeps the word that started it. Another image
// pushes that show out through `emitted` and takes its place.
void TimelineCursor::extend(int frame, Duration duration, std::size_t word, std::optional<Show>& emitted) {
  if (pending_ && pending_->frame == frame) {
    pending_->duration += duration;
    return;
  }
  if (pending_) emitted = pending_;
  pending_ = Show{frame, duration, word};
}

void TimelineCursor::skip(SkippedWord kind) { warningsSeen_ |= static_cast<std::uint8_t>(1u << static_cast<int>(kind)); }

std::optional<SkippedWord> TimelineCursor::takeWarning() {
  for (int kind = 0; kind < kSkippedWordKinds; ++kind) {
    const auto bit = static_cast<std::uint8_t>(1u << kind);
    if ((warningsSeen_ & bit) && !(warningsTaken_ & bit)) {
      warningsTaken_ |= bit;
      return static_cast<SkippedWord>(kind);
    }
  }
  return std::nullopt;
}

// A show is held back until another image or the end arrives, since the words behind it may still
// lengthen it.
std::optional<Show> TimelineCursor::next() {
  std::optional<Show> emitted;
  while (!emitted) {
    if (ended_ || position_ >= words_.size()) {
      ended_ = true;
      return flush();
    }
    const std::size_t pos = position_;
    const Item item = decodeAt(words_, pos, frameLimit_, inLoop_);
    position_ += item.length;
    switch (item.kind) {
      case ItemKind::Frame:
        extend(static_cast<int>(item.value), {1, 0}, pos, emitted);
        break;
      case ItemKind::Hold:
        // A hold before the first image becomes a blank show; one of 0 ticks there makes none.
        if (pending_) {
          pending_->duration.ticks += item.value;
        } else if (item.value > 0) {
          pending_ = Show{kBlankFrame, {0, item.value}, pos};
        }
        break;
      case ItemKind::Skip:
        skip(item.skipped);
        break;
      case ItemKind::End:
        ended_ = true;
        break;
      case ItemKind::LoopEnd:
        // iterationsLeft_ includes the time now ending: a count of 3 jumps back twice.
        if (--iterationsLeft_ > 0) {
          position_ = bodyStart_;
        } else {
          inLoop_ = false;
        }
        break;
      case ItemKind::LoopStart: {
        Recorder recorder;
        const BodyScan scan = scanBody(words_, position_, frameLimit_, recorder);
        warningsSeen_ |= recorder.kinds;
        // A loop without its end mark is walked even if it shows one image, since it plays just
        // once, to the E or the last word, whatever its count.
        if (scan.closed && scan.segment.shows <= 1) {
          // A body that shows one image at most merges into one show however
          // often it plays: add it up instead of walking it.
          const Segment whole = repeated(scan.segment, playCount(item.value));
          if (pending_) {
            pending_->duration.ticks += whole.leadingTicks;
          } else if (whole.leadingTicks > 0) {
            pending_ = Show{kBlankFrame, {0, whole.leadingTicks}, whole.leadingWord};
          }
          if (whole.shows == 1) {
            // The leading ticks have gone to the show before. A body of hold 5 and one image,
            // played 3 times, totals 15 ticks: 5 fall before the image and 10 on it.
            Duration rest{whole.total.frameTimes, whole.total.ticks - whole.leadingTicks};
            extend(whole.first, rest, whole.firstWord, emitted);
          }
          position_ = scan.end + 1;
        } else {
          inLoop_ = true;
          bodyStart_ = position_;
          iterationsLeft_ = playCount(item.value);
        }
        break;
      }
    }
  }
  return emitted;
}

std::uint8_t TimelineSummary::skippedKinds() const {
  std::uint8_t kinds = 0;
  for (const SkippedWordAt& at : skipped) kinds |= static_cast<std::uint8_t>(1u << static_cast<int>(at.kind));
  return kinds;
}

// Reads each loop body once and multiplies, so the work grows with the number of words, not with
// the loop counts.
TimelineSummary summarizeTimeline(std::span<const SequenceWord> words, int frameLimit) {
  TimelineSummary summary;
  summary.shown.assign(static_cast<std::size_t>(std::max(frameLimit, 0)), false);
  Recorder recorder{&summary.shown, &summary.skipped};
  Segment play;
  auto endAt = [&](std::size_t word) {
    summary.endWord = word;
    summary.wordsBehindEnd = words.size() - word - 1;
  };
  std::size_t pos = 0;
  while (pos < words.size()) {
    const Item item = decodeAt(words, pos, frameLimit, false);
    if (item.kind == ItemKind::End) {
      endAt(pos);
      break;
    }
    if (item.kind == ItemKind::LoopStart) {
      const BodyScan scan = scanBody(words, pos + 2, frameLimit, recorder);
      if (item.value <= 1 && scan.closed) summary.loopsOfZeroOrOne.push_back({pos, static_cast<std::uint16_t>(item.value)});
      // Only a loop whose words ran out is marked open, not one cut off by an E. Both are added as
      // one time through, whatever the count.
      if (!scan.closed && !scan.ended) summary.openLoop = pos;
      play.append(scan.closed ? repeated(scan.segment, playCount(item.value)) : scan.segment);
      if (scan.ended) {
        endAt(scan.end);
        break;
      }
      pos = scan.end + 1;
      continue;
    }
    if (item.kind == ItemKind::Frame) {
      play.addFrame(static_cast<int>(item.value), pos);
      recorder.frame(item.value);
    } else if (item.kind == ItemKind::Hold) {
      play.addHold(item.value, pos);
    } else {
      recorder.skip(pos, item.skipped);
    }
    pos += item.length;
  }
  summary.total = play.total;
  // The segment leaves the leading hold out of its shows, so the blank show the cursor would give
  // is added here. Holds alone make 1 show.
  summary.startsBlank = play.leadingTicks > 0;
  summary.shows = play.shows + (summary.startsBlank ? 1 : 0);
  return summary;
}

}  // namespace kinetor::kx
