#include "media/gif_export.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "media/replacement_output.h"
#include "core/work_pool.h"
#include "media/shown_images.h"
#include "platform/image_codec.h"
#include "platform/platform.h"

namespace kinetor::media {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHundredthsPerSecond = 100;
constexpr std::uint64_t kLongestGifDelay = 0xFFFF;  // hundredths, a 16-bit field
// Web browsers show a frame of less than 20 ms for 100 ms.
constexpr std::uint64_t kShortestBrowserDelay = 2;

void warnShortFrames(Diagnostics& diagnostics, const std::string& name, std::uint64_t count) {
  if (count == 0) return;
  addWarning(diagnostics, name,
             std::to_string(count) + (count == 1 ? " frame is" : " frames are") +
                 " shown for less than 20 ms; web browsers show such frames for 100 ms (try a lower --fps or a "
                 "longer --tick)");
}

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

// A picture of the play as the GIF's palette indexes it, at the images' own
// size: shared by the frame that shows it and the frame after, which is
// stored as the change from it.
using Picture = std::shared_ptr<const std::vector<std::uint8_t>>;

// A frame's image, encoded, with the index that leaves pixels unchanged.
struct EncodedFrame {
  std::vector<std::uint8_t> image;
  int transparent = -1;
  std::string error;
};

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

kx::ImageRect scaled(const kx::ImageRect& rect, int scale) {
  return {rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale};
}

// The frame that turns `before` into `after` (the scaled pixels of the
// frame's rectangle `place`, both): inside it the unchanged pixels made
// transparent when that stores smaller, as GIF optimisers do. The
// transparent index must be one no changed pixel uses.
EncodedFrame frameBetween(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                          const kx::ImageRect& place, int colours) {
  const auto encode = [&](std::span<const std::uint8_t> pixels, int transparent, EncodedFrame& frame) {
    frame.transparent = transparent;
    frame.error = platform::encodeGifImage({place.x, place.y, place.width, place.height, pixels, transparent, 0},
                                           colours, frame.image);
    return frame.error.empty();
  };
  EncodedFrame plain;
  if (!encode(after, -1, plain)) return plain;
  std::array<bool, 256> used{};
  std::size_t unchanged = 0;
  for (std::size_t at = 0; at < after.size(); ++at) {
    if (before[at] == after[at]) {
      ++unchanged;
    } else {
      used[after[at]] = true;
    }
  }
  const auto free = std::find(used.begin(), used.begin() + colours, false);
  if (unchanged == 0 || free == used.begin() + colours) return plain;
  // Two ways with transparency: every unchanged pixel transparent, or only
  // those that would break a run (an unchanged pixel of the colour just
  // stored keeps it, so runs of one colour stay whole). The smallest of the
  // three is stored, the first of equals.
  const auto transparent = static_cast<std::uint8_t>(free - used.begin());
  std::vector<std::uint8_t> masked(after.begin(), after.end());
  std::vector<std::uint8_t> runs = masked;
  int stored = -1;
  for (std::size_t at = 0; at < after.size(); ++at) {
    if (before[at] != after[at]) {
      stored = after[at];
      continue;
    }
    masked[at] = transparent;
    if (after[at] != stored) {
      runs[at] = transparent;
      stored = transparent;
    }
  }
  EncodedFrame best = std::move(plain);
  for (const std::vector<std::uint8_t>* pixels : {&masked, &runs}) {
    EncodedFrame other;
    if (!encode(*pixels, transparent, other)) return other;
    if (other.image.size() < best.image.size()) best = std::move(other);
  }
  return best;
}

// A frame of the GIF as a thread encodes it: `after` whole when it is the
// first, else the change from `before` in `rect`; scaled.
EncodedFrame encodeFrame(const Picture& before, const Picture& after, const kx::ImageRect& rect, int width, int scale,
                         int colours) {
  const kx::ImageRect place = scaled(rect, scale);
  std::vector<std::uint8_t> afterPixels;
  scaleRect(*after, width, rect, scale, afterPixels);
  if (!before) {
    EncodedFrame frame;
    frame.error = platform::encodeGifImage({place.x, place.y, place.width, place.height, afterPixels, -1, 0}, colours,
                                           frame.image);
    return frame;
  }
  std::vector<std::uint8_t> beforePixels;
  scaleRect(*before, width, rect, scale, beforePixels);
  return frameBetween(beforePixels, afterPixels, place, colours);
}

class GifFrameWriter {
 public:
  GifFrameWriter(platform::GifWriter& writer, const kx::PlaySpeed& speed, std::uint64_t maxFrames)
      : writer_(writer), speed_(speed), maxFrames_(maxFrames) {}

  // The frame's delay carries the rounding of every frame before it; a
  // delay beyond the GIF's 16 bits goes on in frames of one transparent
  // pixel.
  std::string write(const EncodedFrame& frame, const kx::Duration& start, const kx::Duration& end) {
    if (!frame.error.empty()) return frame.error;
    std::uint64_t delay = kx::roundedTime(end, speed_, kHundredthsPerSecond) -
                          kx::roundedTime(start, speed_, kHundredthsPerSecond);
    if (delay < kShortestBrowserDelay) ++shortFrames_;
    std::uint64_t part = std::min(delay, kLongestGifDelay);
    if (std::string error = count(); !error.empty()) return error;
    if (std::string error = writer_.addImage(frame.image, frame.transparent, static_cast<std::uint16_t>(part));
        !error.empty()) {
      return error;
    }
    static const std::uint8_t kClear[1] = {0};
    for (delay -= part; delay > 0; delay -= part) {
      part = std::min(delay, kLongestGifDelay);
      if (std::string error = count(); !error.empty()) return error;
      if (std::string error = writer_.addFrame({0, 0, 1, 1, kClear, 0, static_cast<std::uint16_t>(part)});
          !error.empty()) {
        return error;
      }
    }
    return {};
  }

  std::uint64_t frames() const { return frames_; }
  std::uint64_t shortFrames() const { return shortFrames_; }

 private:
  std::string count() {
    if (++frames_ > maxFrames_) {
      return "more than the " + std::to_string(maxFrames_) + " frames --max-frames allows (long holds take a " +
             "frame every 655 s)";
    }
    return {};
  }

  platform::GifWriter& writer_;
  kx::PlaySpeed speed_;
  std::uint64_t maxFrames_;
  std::uint64_t frames_ = 0;
  std::uint64_t shortFrames_ = 0;
};

}  // namespace

GifExportResult exportGif(const PlayExportOptions& options) {
  GifExportResult result;
  Diagnostics& err = result.diagnostics;
  std::optional<PlayJob> job = preparePlay(options, err, "GIF", ".gif");
  if (!job) return result;
  const fs::path& gifPath = job->outputPath;
  // Where the replacement has a name while it is written (Windows, a file
  // system without unnamed files), a signal stops the run between frames so
  // that the temporary goes with it.
  const std::unique_ptr<platform::TerminationWatch> watch = platform::watchTermination();
  // What killed runs left in the folder goes with any export into it.
  const fs::path folder = gifPath.parent_path();
  platform::removeAbandonedBatches(utf8FromPath(folder.empty() ? fs::path(".") : folder));
  // A GIF named by -o is the user's: a link there is written through.
  ReplacementOutput output(utf8FromPath(gifPath), options.outputName.empty() ? platform::LinkAtOutput::Replace
                                                                             : platform::LinkAtOutput::WriteThrough);
  if (!output.opened()) {
    addError(err, utf8FromPath(gifPath), "cannot write: " + output.error());
    return result;
  }

  ShownImages images(job->file);
  const int width = images.width();
  const int height = images.height();
  const int scale = options.play.scale;
  const GifPalette palette = gifPalette(job->file, job->summary);
  std::string error;
  std::unique_ptr<platform::GifWriter> writer = platform::openGifWriter(
      [&output](std::span<const std::uint8_t> bytes) { return output.write(bytes); }, width * scale, height * scale,
      palette.rgb, options.play.loop, error);
  if (!writer) {
    addError(err, utf8FromPath(gifPath), "cannot write: " + error);
    return result;
  }
  GifFrameWriter frames(*writer, options.play.speed, options.play.maxFrames);
  // In order: which pictures differ and where, and the time each frame
  // shows; on the pool: the scaling and the compression. A frame is written
  // once the next has begun, when its time is known.
  struct Span {
    kx::Duration start;
    kx::Duration end;
  };
  std::deque<Span> spans;  // of the frames in the pool, oldest first
  const std::unique_ptr<Progress> progress = playProgress(options, job->summary.shows);
  WorkPool<EncodedFrame> pool(encodingThreads(options.play));
  const auto writeOldest = [&] {
    const EncodedFrame frame = pool.take();
    const Span span = spans.front();
    spans.pop_front();
    return frames.write(frame, span.start, span.end);
  };
  Picture canvas;
  kx::Duration shownUntil;
  std::uint64_t shows = 0;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  while (error.empty() && !watch->pending() && images.next()) {
    std::transform(images.pixels().begin(), images.pixels().end(), pixels.begin(),
                   [&palette](std::uint8_t index) { return palette.indexOf[index]; });
    const std::optional<kx::ImageRect> rect =
        canvas ? changedRect(*canvas, pixels, width, height) : kx::ImageRect{0, 0, width, height};
    // Two frame numbers may hold the same picture: one frame then.
    if (rect) {
      if (pool.full()) error = writeOldest();
      if (!error.empty()) break;
      Picture before = canvas;
      canvas = std::make_shared<const std::vector<std::uint8_t>>(pixels);
      pool.add([before, after = canvas, rect = *rect, width, scale, colours = palette.colours] {
        return encodeFrame(before, after, rect, width, scale, colours);
      });
      spans.push_back({shownUntil, shownUntil});
    }
    shownUntil = images.endsAt();
    spans.back().end = shownUntil;
    progress->update(++shows);
  }
  while (error.empty() && !watch->pending() && !pool.empty()) error = writeOldest();
  if (watch->pending()) return result;
  if (error.empty()) error = writer->finish();
  if (error.empty()) error = output.error();
  if (error.empty()) error = output.commit();
  if (!error.empty()) {
    addError(err, utf8FromPath(gifPath), "cannot write: " + error + "; nothing written");
    return result;
  }
  warnShortFrames(err, job->inputName, frames.shortFrames());
  result.written = true;
  result.outputName = job->outputName;
  result.frames = frames.frames();
  result.seconds = kx::seconds(job->summary.total, options.play.speed);
  return result;
}

}  // namespace kinetor::media
