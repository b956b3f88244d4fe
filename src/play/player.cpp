/*
 * Plays animations on a raw terminal, one FilePlayer for each turn of a file. Its loop asks
 * Playback which show is due, writes the picture and the status line where they changed, then
 * draws pictures ahead or waits for keys, a redraw or the next deadline. Keys change the Playback
 * or end the loop with an Outcome, from which runPlayer chooses the next file. With a PlayFeed,
 * another thread can hand over a new animation or a note; its mutex guards all they share, and a
 * wake ends the player's wait.
 */
#include "play/player.h"

#include <algorithm>
#include <chrono>

#include "play/fit.h"
#include "play/frame_cache.h"
#include "play/play_keys.h"
#include "play/playback.h"
#include "play/status_line.h"

namespace kinetor::play {
namespace {

using std::chrono::milliseconds;

// The status line's time shows tenths: it is redrawn as often while playing.
constexpr Microseconds kStatusInterval{100000};
constexpr Microseconds kWarningShown{4000000};
// A picture is drawn ahead only with this much time to spare before the
// next show, so drawing it does not make that one late.
constexpr Microseconds kDrawAheadSlack{40000};

// The style is reset before the screen is erased, because many terminals fill erased cells with
// the background colour then set.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kStatusStyle = "\x1b[0;7m";
constexpr std::string_view kStyleReset = "\x1b[0m";

Microseconds clockNow() {
  return std::chrono::duration_cast<Microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Why a file's turn ended. In a list of files Next and Finished both move one on and Previous one
// back; Replaced arises only with a feed.
enum class Outcome { Quit, Next, Previous, Finished, Replaced };

// The time left until `until` in milliseconds, rounded up: 1500 us gives 2. Rounded down, the wait
// would end just before the deadline and the loop would spin on zero timeouts. No deadline gives
// -1, a past one 0. The cap of a minute keeps the value within an int; a longer wait is taken in
// pieces, as the loop works out the rest anew.
int timeoutMs(std::optional<Microseconds> until, Microseconds now) {
  if (!until) return -1;
  const std::int64_t us = (*until - now).count();
  if (us <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((us + 999) / 1000, 60000));
}

// A missing time counts as later than any other, so the result is none only when both are.
std::optional<Microseconds> earliest(std::optional<Microseconds> a, std::optional<Microseconds> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

class FilePlayer {
 public:
  // `loop` is the loop setting to start with: the last file's, once l has
  // changed it.
  FilePlayer(const PlayableFile& file, int number, int count, const PlayCommandOptions& options, bool loop,
             const Graphics& graphics, terminal::RawTerminal& terminal, PictureRenderer& renderer, PlayFeed* feed)
      : file_(file),
        number_(number),
        count_(count),
        options_(options),
        graphics_(graphics),
        terminal_(terminal),
        feed_(feed),
        cache_(file.file, renderer),
        playback_(file.file.sequence, kx::frameLimit(file.file.header), options.speed, loop, clockNow()) {}

  Outcome run();
  bool loop() const { return playback_.loop(); }

 private:
  void layOut();
  void draw(Microseconds now);
  std::optional<Outcome> press(terminal::KeyCode key, Microseconds now);

  // Held by reference, as are the options and the terminal, so they have to outlive the player's
  // run.
  const PlayableFile& file_;
  int number_;
  int count_;
  const PlayCommandOptions& options_;
  Graphics graphics_;
  terminal::RawTerminal& terminal_;
  PlayFeed* feed_;
  FrameCache cache_;
  Playback playback_;
  terminal::WindowSize size_;
  bool repaint_ = true;
  // The frame the screen holds, which the cache gets as the picture to draw over; none after a
  // clear, which forces the next picture to be drawn.
  std::optional<int> frameOnView_;
  std::string statusOnView_;
  std::string warning_;
  Microseconds warningUntil_{0};
  std::string out_;
};

// Fits the picture to the terminal's present size. It has to run before the first draw, and again
// whenever the size or the screen's contents may have changed.
void FilePlayer::layOut() {
  size_ = terminal_.size();
  const CellSize cell = cellSizeOf(size_);
  // A format number above Small is taken as Small before it picks the image width from the table.
  const auto format = std::min<int>(file_.file.header.format, kx::Small);
  const Placement placement =
      fitPicture(size_.columns, std::max(size_.rows - 1, 1), cell, options_.scale, kx::kImageWidth[format]);
  cache_.setLayout(graphics_, placement, cell);
  repaint_ = true;
}

// Collects all output for the moment `now` in `out_` and writes it at once, or writes nothing when
// neither picture nor status has changed.
void FilePlayer::draw(Microseconds now) {
  out_.clear();
  if (repaint_) {
    out_ += kClear;
    frameOnView_.reset();
    statusOnView_.clear();
    repaint_ = false;
  }
  // A show with the same frame as the one on view needs no new picture.
  if (playback_.hasShow() && frameOnView_ != playback_.frame()) {
    cache_.draw(frameOnView_, playback_.frame(), out_);
    frameOnView_ = playback_.frame();
  }
  if (!warning_.empty() && now >= warningUntil_) warning_.clear();
  StatusFields fields;
  fields.name = file_.name;
  fields.fileNumber = number_;
  fields.fileCount = count_;
  fields.frame = playback_.number();
  fields.frames = playback_.shows();
  fields.image = playback_.frame();
  fields.time = playback_.time(now);
  fields.total = playback_.total();
  fields.speedExponent = playback_.speedExponent();
  fields.loop = playback_.loop();
  fields.paused = playback_.paused();
  fields.ended = playback_.ended();
  fields.dropped = playback_.dropped();
  // The note is copied out under the feed's lock into a local, since the status fields hold only a
  // view and the other thread may replace the note meanwhile. A warning hides the note until its
  // time is up.
  const std::string note = feed_ && warning_.empty() ? feed_->noteText() : std::string();
  fields.warning = warning_.empty() ? std::string_view(note) : std::string_view(warning_);
  std::string status = statusText(fields, size_.columns);
  // Once a clear or a picture is in the output, the status follows even if its text is the same.
  if (status != statusOnView_ || !out_.empty()) {
    out_ += "\x1b[" + std::to_string(size_.rows) + ";1H";
    out_ += kStatusStyle;
    out_ += status;
    out_ += kStyleReset;
    statusOnView_ = std::move(status);
  }
  if (!out_.empty()) terminal_.write(out_);  // one write a frame
}

std::optional<Outcome> FilePlayer::press(terminal::KeyCode key, Microseconds now) {
  const PlayerAction action = actionForKey(key);
  switch (action) {
    case PlayerAction::Quit: return Outcome::Quit;
    // There is nothing past the last file or before the first.
    case PlayerAction::NextFile:
      // On the last file the key does nothing, even at the end of the animation.
      if (number_ < count_) return Outcome::Next;
      break;
    case PlayerAction::PreviousFile:
      if (number_ > 1) return Outcome::Previous;
      break;
    case PlayerAction::StepBack: playback_.step(-1); break;
    case PlayerAction::StepForward: playback_.step(+1); break;
    case PlayerAction::Faster: playback_.changeSpeed(+1, now); break;
    case PlayerAction::Slower: playback_.changeSpeed(-1, now); break;
    case PlayerAction::Loop: playback_.toggleLoop(now); break;
    case PlayerAction::Restart: playback_.restart(now); break;
    case PlayerAction::Suspend:
      // Time is frozen before the program stops and thawed with a fresh clock reading, because
      // `now` dates from before the stop. The layout is redone since the screen and its size may
      // have changed meanwhile.
      playback_.freeze(now);
      terminal_.suspend();
      playback_.thaw(clockNow());
      layOut();
      break;
    case PlayerAction::Pause:
      // At the end there is nothing to pause, so Space counts as any other key and goes on.
      if (!playback_.ended()) {
        playback_.togglePause(now);
        break;
      }
      [[fallthrough]];
    case PlayerAction::None:
      // At the end any other key goes on.
      if (playback_.ended()) return Outcome::Finished;
      break;
  }
  return std::nullopt;
}

Outcome FilePlayer::run() {
  layOut();
  // The clock starts once the first picture is on view, drawing it took time.
  draw(clockNow());
  playback_.restart(clockNow());
  for (;;) {
    Microseconds now = clockNow();
    playback_.advance(now);
    // One warning is taken each turn; a later one replaces the text and starts its time again.
    if (const std::optional<kx::SkippedWord> kind = playback_.takeWarning()) {
      warning_ = "skipped " + std::string(kx::describe(*kind));
      warningUntil_ = now + kWarningShown;
    }
    draw(now);
    // Tested after the draw, so the state at the end is on view before the player leaves.
    if (playback_.ended() && options_.exitAtEnd) return Outcome::Finished;

    std::optional<Microseconds> until = playback_.deadline();
    // While playing, the status needs its tenths: with 250 ms to the next show the wait is still
    // cut to 100 ms. Paused or ended, only a warning running out sets a limit.
    if (!playback_.paused() && !playback_.ended()) until = earliest(until, now + kStatusInterval);
    if (!warning_.empty()) until = earliest(until, warningUntil_);
    // Time to spare goes into drawing the pictures still to come.
    if ((!until || *until - now > kDrawAheadSlack) &&
        cache_.drawAhead(playback_.frame(), playback_.summary().shown)) {
      // Going round again after each picture drawn ahead looks at the clock anew, so a show that
      // falls due is not held up by the rest.
      continue;
    }
    const terminal::TerminalEvents events = terminal_.wait(timeoutMs(until, clockNow()));
    // The wait may have been long, so the keys get a fresh time.
    now = clockNow();
    if (events.redraw) layOut();
    for (const terminal::KeyCode key : events.keys) {
      // Keys behind one that ends the turn are dropped with the batch.
      if (const std::optional<Outcome> outcome = press(key, now)) return *outcome;
    }
    // A new animation handed over starts at once, from its beginning.
    if (feed_ && feed_->hasFile()) return Outcome::Replaced;
  }
}

void collectWarnings(const PlayableFile& file, std::vector<std::string>& warnings) {
  for (const kx::SkippedWordAt& skipped : kx::summarizeTimeline(file.file.sequence, kx::frameLimit(file.file.header)).skipped) {
    warnings.push_back(file.name + ": word " + std::to_string(skipped.word) + " skipped: " +
                       std::string(kx::describe(skipped.kind)));
  }
}

}  // namespace

void PlayFeed::offer(PlayableFile file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  file_ = std::move(file);
  note_.clear();
  // Waking under the lock means that once attach(nullptr) has returned, no wake can reach the old
  // terminal.
  if (terminal_) terminal_->wake();
}

void PlayFeed::note(std::string text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  note_ = std::move(text);
  if (terminal_) terminal_->wake();
}

void PlayFeed::attach(terminal::RawTerminal* terminal) {
  const std::lock_guard<std::mutex> lock(mutex_);
  terminal_ = terminal;
}

std::optional<PlayableFile> PlayFeed::takeFile() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::optional<PlayableFile> file = std::move(file_);
  // An optional that was moved from still holds a value; without the reset hasFile would stay true
  // and the player would be replaced over and over.
  file_.reset();
  return file;
}

bool PlayFeed::hasFile() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return file_.has_value();
}

std::string PlayFeed::noteText() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return note_;
}

std::vector<std::string> runPlayer(const std::vector<PlayableFile>& files, const PlayCommandOptions& options,
                                   const Graphics& graphics, terminal::RawTerminal& terminal,
                                   PictureRenderer& renderer, PlayFeed* feed) {
  // Only the first of `files` is used here, so there must be one. The loop setting passes from
  // each animation to the next, and warnings are collected for the last one alone.
  if (feed) {
    // One animation at a time, the latest handed over, each from its start.
    PlayableFile current = files.front();
    bool loop = options.loop;
    for (;;) {
      FilePlayer player(current, 1, 1, options, loop, graphics, terminal, renderer, feed);
      const Outcome outcome = player.run();
      loop = player.loop();
      if (outcome != Outcome::Replaced) break;
      if (std::optional<PlayableFile> next = feed->takeFile()) current = std::move(*next);
    }
    std::vector<std::string> warnings;
    collectWarnings(current, warnings);
    return warnings;
  }
  // Marks rather than a list, so a file visited twice is reported once, and the reports follow the
  // order of `files`.
  std::vector<bool> played(files.size(), false);
  const int count = static_cast<int>(files.size());
  int index = 0;
  bool loop = options.loop;
  while (index >= 0 && index < count) {
    played[static_cast<std::size_t>(index)] = true;
    FilePlayer player(files[static_cast<std::size_t>(index)], index + 1, count, options, loop, graphics, terminal,
                      renderer, nullptr);
    const Outcome outcome = player.run();
    loop = player.loop();
    if (outcome == Outcome::Quit) break;
    // Of three files, finishing the last makes the index 3 and ends the loop. Previous cannot take
    // it below 0, as press refuses it on the first file.
    index += outcome == Outcome::Previous ? -1 : 1;
  }
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (played[i]) collectWarnings(files[i], warnings);
  }
  return warnings;
}

}  // namespace kinetor::play
