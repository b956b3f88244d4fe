#include "media/frames_export.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shell_quote.h"
#include "core/utf8_path.h"
#include "core/work_pool.h"
#include "media/replacement_output.h"
#include "media/shown_images.h"
#include "platform/image_codec.h"
#include "platform/platform.h"

namespace kinetor::media {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMillisecondsPerSecond = 1000;

std::string frameName(const std::string& base, std::uint64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%04" PRIu64, number);
  return base + "-" + digits + ".png";
}

std::string concatDuration(std::uint64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, milliseconds / 1000, milliseconds % 1000);
  return text;
}

// The frames after the `count`th that an export of a longer play left in the
// folder: they go with the commit, so that the folder holds one play's frames
// and a pattern such as FILE-%04d.png finds no stale ones. The run stops at
// the first number missing, or at a folder or anything else not a frame.
std::vector<std::string> laterFrames(const PlayExportOptions& options, const std::string& base, std::size_t count) {
  std::vector<std::string> later;
  for (std::uint64_t number = count + 1;; ++number) {
    std::string name = frameName(base, number);
    const fs::path path = options.directory / pathFromUtf8(name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_symlink(status)) || isInput(path, options.input)) break;
    later.push_back(std::move(name));
  }
  return later;
}

}  // namespace

FramesExportResult exportFrames(const PlayExportOptions& options) {
  FramesExportResult result;
  Diagnostics& err = result.diagnostics;
  std::optional<PlayJob> job = preparePlay(options, err, "frame", "-frames.txt");
  if (!job) return result;
  const std::string& listName = job->outputName;
  // A signal that would end the run stops it between frames, and ends it
  // once the hidden folder has gone with the batch.
  const std::unique_ptr<platform::TerminationWatch> watch = platform::watchTermination();
  // Every frame and the list are written into a hidden folder of their own
  // and moved into place together once all are whole.
  std::string error;
  const std::unique_ptr<platform::HostFileBatch> batch =
      platform::createHostFileBatch(utf8FromPath(options.directory), listName, error);
  if (!batch) {
    addError(err, utf8FromPath(options.directory), "cannot write: " + error + "; nothing written");
    return result;
  }
  ReplacementOutput list(batch->pathOf(listName));
  if (!list.opened()) {
    addError(err, utf8FromPath(job->outputPath), "cannot write: " + list.error() + "; nothing written");
    return result;
  }
  list.write("ffconcat version 1.0\n");

  const auto rgb = playPalette(job->file);
  ShownImages images(job->file);
  const int width = images.width();
  const int height = images.height();
  const int scale = options.play.scale;
  // In order: which shows make a frame and how long each lasts, and the
  // list; on the pool: the scaling and the PNG, written to its own file.
  struct Written {
    std::string error;
    std::uint64_t ms = 0;
  };
  const std::unique_ptr<Progress> progress = playProgress(options, job->summary.shows);
  WorkPool<Written> pool(encodingThreads(options.play));
  std::uint64_t frames = 0;  // given to the pool
  std::uint64_t listed = 0;
  const auto listOldest = [&]() -> std::string {
    const Written frame = pool.take();
    if (!frame.error.empty()) return frame.error;
    list.write("file " + shellQuote(frameName(job->base, ++listed)) + "\nduration " + concatDuration(frame.ms) +
               "\n");
    return {};
  };
  // One picture of the play, held until the next differs.
  std::shared_ptr<const std::vector<std::uint8_t>> pending;
  kx::Duration start;
  kx::Duration end;
  const auto addPending = [&]() -> std::string {
    const std::string name = frameName(job->base, ++frames);
    const fs::path path = options.directory / pathFromUtf8(name);
    if (isInput(path, options.input)) return utf8FromPath(path) + ": " + sameAsInput(options.input);
    if (pool.full()) {
      if (std::string error = listOldest(); !error.empty()) return error;
    }
    const std::uint64_t ms = kx::roundedTime(end, options.play.speed, kMillisecondsPerSecond) -
                             kx::roundedTime(start, options.play.speed, kMillisecondsPerSecond);
    pool.add([picture = pending, target = pathFromUtf8(batch->pathOf(name)), shown = utf8FromPath(path), width, height,
              scale, &rgb, ms] {
      std::vector<std::uint8_t> pixels;
      scaleRect(*picture, width, {0, 0, width, height}, scale, pixels);
      std::string error = platform::writeIndexedPng(target, width * scale, height * scale, rgb, pixels);
      return Written{error.empty() ? error : shown + ": " + error, ms};
    });
    return {};
  };
  std::uint64_t shows = 0;
  while (error.empty() && !watch->pending() && images.next()) {
    const auto pixels = images.pixels();
    if (!pending || !std::equal(pixels.begin(), pixels.end(), pending->begin())) {
      if (pending) {
        error = addPending();
        start = end;
      }
      pending = std::make_shared<const std::vector<std::uint8_t>>(pixels.begin(), pixels.end());
    }
    end = images.endsAt();
    progress->update(++shows);
  }
  if (error.empty() && !watch->pending()) error = addPending();
  while (error.empty() && !watch->pending() && !pool.empty()) error = listOldest();
  if (watch->pending()) return result;
  // ffmpeg's concat demuxer gives the last entry no time of its own unless
  // its file is named once more.
  list.write("file " + shellQuote(frameName(job->base, frames)) + "\n");
  if (error.empty()) error = list.error();
  if (error.empty()) error = list.commit();
  std::vector<std::string> dropped;
  if (error.empty()) {
    dropped = laterFrames(options, job->base, frames);
    // A signal that came before the hold stops the run; one that comes
    // during it waits until every file is in place.
    const std::unique_ptr<platform::TerminationHold> held = platform::holdTermination();
    if (watch->pending()) return result;
    // The frames by their numbers, then the list.
    const platform::BatchNames names{frames + 1, [&](std::size_t i) {
                                       return i < frames ? frameName(job->base, i + 1) : listName;
                                     }};
    if (error = batch->commit(names, dropped); !error.empty()) error = utf8FromPath(options.directory / pathFromUtf8(error));
  }
  if (!error.empty()) {
    addError(err, job->inputName, "cannot write: " + error + "; nothing written");
    return result;
  }
  result.written = true;
  result.firstFrame = frameName(job->base, 1);
  result.lastFrame = frameName(job->base, frames);
  result.listName = listName;
  result.seconds = kx::seconds(job->summary.total, options.play.speed);
  result.removed = std::move(dropped);
  return result;
}

}  // namespace kinetor::media
