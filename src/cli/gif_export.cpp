#include "cli/gif_export.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/kx_export.h"
#include "cli/printable.h"
#include "cli/replacement_output.h"
#include "cli/shown_images.h"
#include "platform/image_codec.h"
#include "platform/platform.h"

namespace kinetor::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHundredthsPerSecond = 100;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;
constexpr std::uint64_t kLongestGifDelay = 0xFFFF;  // hundredths, a 16-bit field
// Web browsers show a frame of less than 20 ms for 100 ms.
constexpr std::uint64_t kShortestBrowserDelay = 2;

// What both exports start from: the file, its timeline added up, and the
// refusals that come before anything is written.
struct PlayJob {
  kx::KxFile file;
  kx::TimelineSummary summary;
  std::string inputName;
  std::string base;  // the KX file's name less its extension
  std::string outputName;
  fs::path outputPath;
};

bool fail(std::FILE* err, const std::string& name, const std::string& what) {
  std::fprintf(err, "kinetor: %s: %s\n", printableName(name).c_str(), what.c_str());
  return false;
}

bool isInput(const fs::path& output, const fs::path& input) {
  std::error_code ec;
  return fs::exists(output, ec) && fs::equivalent(output, input, ec);
}

// `suffix` makes the name of the one file written whole: ".gif", "-frames.txt".
std::optional<PlayJob> preparePlay(const PlayExportOptions& options, std::FILE* err, const char* what,
                                   const char* suffix) {
  PlayJob job;
  job.inputName = options.input.string();
  job.base = outputStem(options.input);
  std::string error;
  std::optional<kx::KxFile> file = readKxForPlay(options.input, error);
  if (!file) {
    fail(err, job.inputName, error);
    return std::nullopt;
  }
  job.file = std::move(*file);
  job.summary = kx::summarizeTimeline(job.file.sequence, kx::frameLimit(job.file.header));
  if (job.summary.shows == 0) {
    fail(err, job.inputName, std::string("the sequence shows no image; no ") + what + " written");
    return std::nullopt;
  }
  if (job.summary.shows > options.play.maxFrames) {
    fail(err, job.inputName,
         "the timeline shows " + std::to_string(job.summary.shows) + " images, more than the " +
             std::to_string(options.play.maxFrames) + " frames --max-frames allows; no " + what +
             " written (shorten the loops, or raise --max-frames)");
    return std::nullopt;
  }
  if (error = makeExportDirectory(options.directory); !error.empty()) {
    fail(err, options.directory.string(), error);
    return std::nullopt;
  }
  job.outputName = job.base + suffix;
  job.outputPath = options.directory / job.outputName;
  if (isInput(job.outputPath, options.input)) {
    fail(err, job.outputPath.string(), "is the input file; nothing written");
    return std::nullopt;
  }
  warnSkippedWords(err, job.inputName, job.summary);
  return job;
}

void warnShortFrames(std::FILE* err, const std::string& name, std::uint64_t count) {
  if (count == 0) return;
  std::fprintf(err,
               "kinetor: %s: warning: %" PRIu64 " %s shown for less than 20 ms; web browsers show such frames "
               "for 100 ms (try a lower --fps or a longer --tick)\n",
               printableName(name).c_str(), count, count == 1 ? "frame is" : "frames are");
}

// --- GIF -------------------------------------------------------------------

// The GIF's palette: the colours the play shows, each once, in the file's
// order, so that the table and with it every code are as short as they can
// be (2, 4, 8, ... 256 entries). Every colour shown stays exact.
struct GifPalette {
  std::array<std::uint8_t, 256> indexOf{};  // the file's index -> the GIF's
  std::vector<std::uint8_t> rgb;             // three bytes a colour
  int colours = 2;
};

GifPalette gifPalette(const kx::KxFile& file, const kx::TimelineSummary& summary) {
  const auto rgb = playPalette(file);
  std::array<bool, 256> used{};
  used[0] = summary.startsBlank;
  const auto format = static_cast<kx::ImageFormat>(file.header.format);
  const int perScreen = kx::imagesPerScreen(format);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(kx::kImageWidth[format]) * kx::kImageHeight[format]);
  for (std::size_t frame = 0; frame < summary.shown.size(); ++frame) {
    if (!summary.shown[frame]) continue;
    kx::copyImage(file.screen(static_cast<int>(frame) / perScreen), format, static_cast<int>(frame) % perScreen, image);
    for (std::uint8_t index : image) used[index] = true;
  }
  GifPalette palette;
  std::map<std::array<std::uint8_t, 3>, std::uint8_t> byColour;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const std::array<std::uint8_t, 3> colour = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    const auto [at, added] = byColour.emplace(colour, static_cast<std::uint8_t>(byColour.size()));
    if (added) palette.rgb.insert(palette.rgb.end(), colour.begin(), colour.end());
    palette.indexOf[i] = at->second;
  }
  while (palette.colours < static_cast<int>(byColour.size())) palette.colours *= 2;
  palette.rgb.resize(3 * static_cast<std::size_t>(palette.colours), 0);
  return palette;
}

// A GIF frame held until the time it ends is known.
struct PendingFrame {
  kx::ImageRect rect;
  std::vector<std::uint8_t> pixels;
  int transparent = -1;
  kx::Duration start;
  kx::Duration end;
};

PendingFrame pendingFrame(const kx::ImageRect& rect, std::vector<std::uint8_t> pixels, int transparent = -1) {
  PendingFrame frame;
  frame.rect = rect;
  frame.pixels = std::move(pixels);
  frame.transparent = transparent;
  return frame;
}

// The smallest rectangle holding every pixel that differs; none when the
// canvases are equal.
std::optional<kx::ImageRect> changedRect(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                                         int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    int x = 0;
    while (x < width && before[row + x] == after[row + x]) ++x;
    if (x == width) continue;
    int last = width - 1;
    while (before[row + last] == after[row + last]) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return std::nullopt;
  return kx::ImageRect{left, top, right - left + 1, bottom - top + 1};
}

std::vector<std::uint8_t> cut(std::span<const std::uint8_t> canvas, int width, const kx::ImageRect& rect) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(rect.width) * rect.height);
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    auto row = canvas.subspan(static_cast<std::size_t>(y) * width + rect.x, rect.width);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

platform::GifFrame gifFrame(const PendingFrame& frame, std::uint16_t delay) {
  return {frame.rect.x, frame.rect.y, frame.rect.width, frame.rect.height, frame.pixels, frame.transparent, delay};
}

// The frame that turns `before` into `after`: the changed rectangle only,
// and inside it the unchanged pixels made transparent when that stores
// smaller, as GIF optimisers do. The transparent index must be one no
// changed pixel uses.
PendingFrame frameBetween(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, int width,
                          const kx::ImageRect& rect, int colours) {
  PendingFrame plain = pendingFrame(rect, cut(after, width, rect));
  std::array<bool, 256> used{};
  std::size_t unchanged = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      if (before[at] == after[at]) {
        ++unchanged;
      } else {
        used[after[at]] = true;
      }
    }
  }
  const auto free = std::find(used.begin(), used.begin() + colours, false);
  if (unchanged == 0 || free == used.begin() + colours) return plain;
  // Two ways with transparency: every unchanged pixel transparent, or only
  // those that would break a run (an unchanged pixel of the colour just
  // stored keeps it, so runs of one colour stay whole). The smallest of the
  // three is stored.
  const auto transparent = static_cast<std::uint8_t>(free - used.begin());
  PendingFrame masked = pendingFrame(rect, plain.pixels, transparent);
  PendingFrame runs = masked;
  int stored = -1;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(rect.y + y) * width + rect.x + x;
      const std::size_t inFrame = static_cast<std::size_t>(y) * rect.width + x;
      if (before[at] != after[at]) {
        stored = after[at];
        continue;
      }
      masked.pixels[inFrame] = transparent;
      if (after[at] != stored) {
        runs.pixels[inFrame] = transparent;
        stored = transparent;
      }
    }
  }
  const std::size_t sizes[] = {platform::gifFrameSize(gifFrame(plain, 0), colours),
                               platform::gifFrameSize(gifFrame(masked, 0), colours),
                               platform::gifFrameSize(gifFrame(runs, 0), colours)};
  const std::size_t smallest = static_cast<std::size_t>(std::min_element(std::begin(sizes), std::end(sizes)) - sizes);
  return smallest == 0 ? plain : smallest == 1 ? masked : runs;
}

class GifFrameWriter {
 public:
  GifFrameWriter(platform::GifWriter& writer, const kx::PlaySpeed& speed, std::uint64_t maxFrames)
      : writer_(writer), speed_(speed), maxFrames_(maxFrames) {}

  // The frame's delay carries the rounding of every frame before it; a
  // delay beyond the GIF's 16 bits goes on in frames of one transparent
  // pixel.
  std::string write(const PendingFrame& frame) {
    std::uint64_t delay = kx::roundedTime(frame.end, speed_, kHundredthsPerSecond) -
                          kx::roundedTime(frame.start, speed_, kHundredthsPerSecond);
    if (delay < kShortestBrowserDelay) ++shortFrames_;
    std::uint64_t part = std::min(delay, kLongestGifDelay);
    if (std::string error = put(gifFrame(frame, static_cast<std::uint16_t>(part))); !error.empty()) return error;
    static const std::uint8_t kClear[1] = {0};
    for (delay -= part; delay > 0; delay -= part) {
      part = std::min(delay, kLongestGifDelay);
      if (std::string error = put({0, 0, 1, 1, kClear, 0, static_cast<std::uint16_t>(part)}); !error.empty()) {
        return error;
      }
    }
    return {};
  }

  std::uint64_t frames() const { return frames_; }
  std::uint64_t shortFrames() const { return shortFrames_; }

 private:
  std::string put(const platform::GifFrame& frame) {
    if (++frames_ > maxFrames_) {
      return "more than the " + std::to_string(maxFrames_) + " frames --max-frames allows (long holds take a " +
             "frame every 655 s)";
    }
    return writer_.addFrame(frame);
  }

  platform::GifWriter& writer_;
  kx::PlaySpeed speed_;
  std::uint64_t maxFrames_;
  std::uint64_t frames_ = 0;
  std::uint64_t shortFrames_ = 0;
};

// --- Frames ----------------------------------------------------------------

std::string frameName(const std::string& base, std::uint64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%04" PRIu64, number);
  return base + "-" + digits + ".png";
}

// A name between single quotes for ffmpeg's concat list: a quote inside is
// closed, escaped and opened again.
std::string concatQuoted(const std::string& name) {
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string concatDuration(std::uint64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, milliseconds / 1000, milliseconds % 1000);
  return text;
}

}  // namespace

int exportGif(const PlayExportOptions& options, std::FILE* out, std::FILE* err) {
  std::optional<PlayJob> job = preparePlay(options, err, "GIF", ".gif");
  if (!job) return 1;
  const fs::path& gifPath = job->outputPath;
  // Where the replacement has a name while it is written (Windows, a file
  // system without unnamed files), a signal stops the run between frames so
  // that the temporary goes with it.
  const std::unique_ptr<platform::TerminationWatch> watch = platform::watchTermination();
  ReplacementOutput output(gifPath.string());
  if (!output.opened()) {
    fail(err, gifPath.string(), "cannot write: " + output.error());
    return 1;
  }

  ShownImages images(job->file, options.play.scale);
  const GifPalette palette = gifPalette(job->file, job->summary);
  std::string error;
  std::unique_ptr<platform::GifWriter> writer = platform::openGifWriter(
      [&output](std::span<const std::uint8_t> bytes) { return output.write(bytes); }, images.width(),
      images.height(), palette.rgb, options.play.loop, error);
  if (!writer) {
    fail(err, gifPath.string(), "cannot write: " + error);
    return 1;
  }
  GifFrameWriter frames(*writer, options.play.speed, options.play.maxFrames);
  std::vector<std::uint8_t> canvas;
  std::optional<PendingFrame> pending;
  kx::Duration shownUntil;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(images.width()) * images.height());
  while (error.empty() && !watch->pending() && images.next()) {
    std::transform(images.pixels().begin(), images.pixels().end(), pixels.begin(),
                   [&palette](std::uint8_t index) { return palette.indexOf[index]; });
    if (!pending) {
      pending = pendingFrame({0, 0, images.width(), images.height()}, {pixels.begin(), pixels.end()});
    } else if (std::optional<kx::ImageRect> rect = changedRect(canvas, pixels, images.width(), images.height())) {
      error = frames.write(*pending);
      pending = frameBetween(canvas, pixels, images.width(), *rect, palette.colours);
      pending->start = shownUntil;
    }
    // Two frame numbers may hold the same picture: one frame then.
    canvas.assign(pixels.begin(), pixels.end());
    shownUntil = images.endsAt();
    pending->end = shownUntil;
  }
  if (watch->pending()) return 1;
  if (error.empty()) error = frames.write(*pending);
  if (error.empty()) error = writer->finish();
  if (error.empty()) error = output.error();
  if (error.empty()) error = output.commit();
  if (!error.empty()) {
    fail(err, gifPath.string(), "cannot write: " + error + "; nothing written");
    return 1;
  }
  warnShortFrames(err, job->inputName, frames.shortFrames());
  if (out) std::fprintf(out, "%s: wrote %s (%" PRIu64 " frames, %.2f s%s) into %s\n", printableName(job->inputName).c_str(),
               printableName(job->outputName).c_str(), frames.frames(), kx::seconds(job->summary.total, options.play.speed),
               options.play.loop ? ", looping" : "", printableName(options.directory.string()).c_str());
  return 0;
}

namespace {

// The frames after the `count`th that an export of a longer play left in the
// folder: they go with the commit, so that the folder holds one play's frames
// and a pattern such as FILE-%04d.png finds no stale ones. The run stops at
// the first number missing, or at a folder or anything else not a frame.
std::vector<std::string> laterFrames(const PlayExportOptions& options, const std::string& base, std::size_t count) {
  std::vector<std::string> later;
  for (std::uint64_t number = count + 1;; ++number) {
    std::string name = frameName(base, number);
    const fs::path path = options.directory / name;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_symlink(status)) || isInput(path, options.input)) break;
    later.push_back(std::move(name));
  }
  return later;
}

}  // namespace

int exportFrames(const PlayExportOptions& options, std::FILE* out, std::FILE* err) {
  std::optional<PlayJob> job = preparePlay(options, err, "frame", "-frames.txt");
  if (!job) return 1;
  const std::string& listName = job->outputName;
  // A signal that would end the run stops it between frames, and ends it
  // once the hidden folder has gone with the batch.
  const std::unique_ptr<platform::TerminationWatch> watch = platform::watchTermination();
  // Every frame and the list are written into a hidden folder of their own
  // and moved into place together once all are whole.
  std::string error;
  const std::unique_ptr<platform::HostFileBatch> batch =
      platform::createHostFileBatch(options.directory.string(), listName, error);
  if (!batch) {
    fail(err, options.directory.string(), "cannot write: " + error + "; nothing written");
    return 1;
  }
  ReplacementOutput list(batch->pathOf(listName));
  if (!list.opened()) {
    fail(err, job->outputPath.string(), "cannot write: " + list.error() + "; nothing written");
    return 1;
  }
  list.write("ffconcat version 1.0\n");

  const auto rgb = playPalette(job->file);
  ShownImages images(job->file, options.play.scale);
  std::vector<std::uint8_t> pending;
  kx::Duration start;
  kx::Duration end;
  std::vector<std::string> names;
  auto writePending = [&]() -> std::string {
    const std::string& name = names.emplace_back(frameName(job->base, names.size() + 1));
    const fs::path path = options.directory / name;
    if (isInput(path, options.input)) return path.string() + ": is the input file";
    if (std::string error = platform::writeIndexedPng(batch->pathOf(name), images.width(), images.height(), rgb, pending);
        !error.empty()) {
      return path.string() + ": " + error;
    }
    const std::uint64_t ms = kx::roundedTime(end, options.play.speed, kMillisecondsPerSecond) -
                             kx::roundedTime(start, options.play.speed, kMillisecondsPerSecond);
    list.write("file " + concatQuoted(name) + "\nduration " + concatDuration(ms) + "\n");
    return {};
  };
  while (error.empty() && !watch->pending() && images.next()) {
    const auto pixels = images.pixels();
    if (!pending.empty() && !std::equal(pixels.begin(), pixels.end(), pending.begin())) {
      error = writePending();
      start = end;
    }
    pending.assign(pixels.begin(), pixels.end());
    end = images.endsAt();
  }
  if (watch->pending()) return 1;
  if (error.empty()) error = writePending();
  // ffmpeg's concat demuxer gives the last entry no time of its own unless
  // its file is named once more.
  list.write("file " + concatQuoted(names.back()) + "\n");
  if (error.empty()) error = list.error();
  if (error.empty()) error = list.commit();
  const std::size_t frames = names.size();
  std::vector<std::string> dropped;
  if (error.empty()) {
    names.push_back(listName);
    dropped = laterFrames(options, job->base, frames);
    // A signal that came before the hold stops the run; one that comes
    // during it waits until every file is in place.
    const std::unique_ptr<platform::TerminationHold> held = platform::holdTermination();
    if (watch->pending()) return 1;
    if (error = batch->commit(names, dropped); !error.empty()) error = (options.directory / error).string();
  }
  if (!error.empty()) {
    fail(err, job->inputName, "cannot write: " + error + "; nothing written");
    return 1;
  }
  if (!out) return 0;
  std::fprintf(out, "%s: wrote %s to %s and %s (%.2f s) into %s", printableName(job->inputName).c_str(),
               printableName(names.front()).c_str(), printableName(names[frames - 1]).c_str(),
               printableName(listName).c_str(), kx::seconds(job->summary.total, options.play.speed),
               printableName(options.directory.string()).c_str());
  if (dropped.size() == 1) std::fprintf(out, "; removed the earlier %s", printableName(dropped.front()).c_str());
  if (dropped.size() > 1) {
    std::fprintf(out, "; removed the earlier %s to %s", printableName(dropped.front()).c_str(),
                 printableName(dropped.back()).c_str());
  }
  std::fputs("\n", out);
  return 0;
}

}  // namespace kinetor::cli
