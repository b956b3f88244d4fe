#include "media/gif_export.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8_path.h"
#include "media/replacement_output.h"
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
  ReplacementOutput output(utf8FromPath(gifPath));
  if (!output.opened()) {
    addError(err, utf8FromPath(gifPath), "cannot write: " + output.error());
    return result;
  }

  ShownImages images(job->file, options.play.scale);
  const GifPalette palette = gifPalette(job->file, job->summary);
  std::string error;
  std::unique_ptr<platform::GifWriter> writer = platform::openGifWriter(
      [&output](std::span<const std::uint8_t> bytes) { return output.write(bytes); }, images.width(),
      images.height(), palette.rgb, options.play.loop, error);
  if (!writer) {
    addError(err, utf8FromPath(gifPath), "cannot write: " + error);
    return result;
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
  if (watch->pending()) return result;
  if (error.empty()) error = frames.write(*pending);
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
