// How a KX animation plays: the one place that says which image is on view
// and for how long. Pure and lazy: a TimelineCursor walks the sequence words
// in constant memory, and summarizeTimeline adds up the whole play
// arithmetically (a loop's body once, times its count), so a sequence of
// hundreds of millions of frames costs no more than its words.
//
//   frame word f   shows image f % k of screen f / k (k images a screen) for
//                  one frame time, 1000/fps ms
//   0xFFFF c ...   a loop: its body plays c times (c unsigned; 0 plays once);
//   ... 0xFFFE     with no loop end the body runs to the end of the words and
//                  plays once
//   0xFFFD m       holds the image on view m ticks longer (m unsigned); before
//                  any image a screen of colour 0 is on view
//   0xFFFC         ends the animation, as does the end of the words
//
// Words no script makes are skipped one word at a time, the next word read as
// it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kx/kx_format.h"

namespace kinetor::kx {

// --- Where the images of a screen stand ---------------------------------

// Copies image `image` of a 320x200 screen into `out` (width * height bytes,
// row by row).
void copyImage(std::span<const std::uint8_t> screen, ImageFormat format, int image, std::span<std::uint8_t> out);

// --- Time ------------------------------------------------------------------

// A frame time is 1000/fps ms (fps 10 gives the default 100 ms); a tick of D
// is tickMs ms.
struct PlaySpeed {
  std::uint32_t fps = 10;
  std::uint32_t tickMs = 10;
};

// A frame of 1 ms and a tick of a second are far past any real use; the
// bounds keep every duration sum inside 64 bits.
inline constexpr std::uint32_t kFastestFps = 1000;
inline constexpr std::uint32_t kLongestTickMs = 1000;

// A span of play time, exact at any speed: so many frame times plus so many
// ticks.
struct Duration {
  std::uint64_t frameTimes = 0;
  std::uint64_t ticks = 0;

  Duration& operator+=(const Duration& other) {
    frameTimes += other.frameTimes;
    ticks += other.ticks;
    return *this;
  }
  friend bool operator==(const Duration&, const Duration&) = default;
};

// `time` in 1/unitsPerSecond seconds (unitsPerSecond 1 to 1000), rounded to
// the nearest. Rounding the elapsed time at each show's end and taking
// differences carries the rounding over, so the total stays exact.
std::uint64_t roundedTime(const Duration& time, const PlaySpeed& speed, std::uint32_t unitsPerSecond);
double seconds(const Duration& time, const PlaySpeed& speed);

// --- Shows -----------------------------------------------------------------

// The frame of a show before any image: the whole screen in colour 0.
inline constexpr int kBlankFrame = -1;

// One image on view without a change: consecutive shows of one image, and
// the holds behind them, make one Show.
struct Show {
  int frame = kBlankFrame;  // frame index (screen = frame / k, image = frame % k), or kBlankFrame
  Duration duration;
  std::size_t word = 0;     // the word that began it

  friend bool operator==(const Show&, const Show&) = default;
};

// The kinds of words that are skipped, each reported once.
enum class SkippedWord : std::uint8_t {
  FrameBeyondScreens,  // a frame word at or past screens times images per screen
  LoopEndWithoutLoop,
  LoopStartInLoop,     // loops do not nest: the count word behind it is read as it stands
  MissingArgument,     // a loop start or a D as the last word
  OtherNegative,       // a negative word that is no command
};
inline constexpr int kSkippedWordKinds = 5;
// "an image beyond the screens", ... (lower case, no full stop).
std::string_view describe(SkippedWord kind);

class TimelineCursor {
 public:
  // `words` must outlive the cursor; frameLimit is screens times images per
  // screen.
  TimelineCursor(std::span<const SequenceWord> words, int frameLimit);

  // The next show, or none when the animation has ended.
  std::optional<Show> next();

  // A kind of skipped word met so far and not yet taken, each kind once in a
  // cursor's life; none when there is nothing new.
  std::optional<SkippedWord> takeWarning();

 private:
  std::optional<Show> flush();
  void extend(int frame, Duration duration, std::size_t word, std::optional<Show>& emitted);
  void skip(SkippedWord kind);

  std::span<const SequenceWord> words_;
  int frameLimit_;
  std::size_t position_ = 0;
  bool ended_ = false;
  bool inLoop_ = false;
  std::size_t bodyStart_ = 0;
  std::uint32_t iterationsLeft_ = 0;
  std::optional<Show> pending_;
  std::uint8_t warningsSeen_ = 0;
  std::uint8_t warningsTaken_ = 0;
};

// --- The whole play, added up ----------------------------------------------

struct SkippedWordAt {
  std::size_t word = 0;
  SkippedWord kind{};
  friend bool operator==(const SkippedWordAt&, const SkippedWordAt&) = default;
};

struct LoopAt {
  std::size_t word = 0;  // the loop start
  std::uint16_t count = 0;
  friend bool operator==(const LoopAt&, const LoopAt&) = default;
};

struct TimelineSummary {
  std::uint64_t shows = 0;              // what a TimelineCursor yields, blank show included
  bool startsBlank = false;             // the first show is the blank one
  Duration total;                       // total.frameTimes: frame words played
  std::vector<bool> shown;              // per frame index below frameLimit
  std::vector<SkippedWordAt> skipped;   // each skipped word once, in word order
  std::vector<LoopAt> loopsOfZeroOrOne; // loops whose count plays the body once
  std::optional<std::size_t> endWord;   // the E that ends the play
  std::size_t wordsBehindEnd = 0;       // words never read because of it
  std::optional<std::size_t> openLoop;  // a loop start with no loop end

  std::uint8_t skippedKinds() const;    // bit (1 << kind) per kind met
};

// Linear in the words, whatever the loop counts.
TimelineSummary summarizeTimeline(std::span<const SequenceWord> words, int frameLimit);

}  // namespace kinetor::kx
