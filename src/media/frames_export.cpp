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
  ShownImages images(job->file, options.play.scale);
  std::vector<std::uint8_t> pending;
  kx::Duration start;
  kx::Duration end;
  std::vector<std::string> names;
  auto writePending = [&]() -> std::string {
    const std::string& name = names.emplace_back(frameName(job->base, names.size() + 1));
    const fs::path path = options.directory / pathFromUtf8(name);
    if (isInput(path, options.input)) return utf8FromPath(path) + ": " + sameAsInput(options.input);
    if (std::string error = platform::writeIndexedPng(pathFromUtf8(batch->pathOf(name)), images.width(), images.height(), rgb, pending);
        !error.empty()) {
      return utf8FromPath(path) + ": " + error;
    }
    const std::uint64_t ms = kx::roundedTime(end, options.play.speed, kMillisecondsPerSecond) -
                             kx::roundedTime(start, options.play.speed, kMillisecondsPerSecond);
    list.write("file " + shellQuote(name) + "\nduration " + concatDuration(ms) + "\n");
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
  if (watch->pending()) return result;
  if (error.empty()) error = writePending();
  // ffmpeg's concat demuxer gives the last entry no time of its own unless
  // its file is named once more.
  list.write("file " + shellQuote(names.back()) + "\n");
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
    if (watch->pending()) return result;
    if (error = batch->commit(names, dropped); !error.empty()) error = utf8FromPath(options.directory / pathFromUtf8(error));
  }
  if (!error.empty()) {
    addError(err, job->inputName, "cannot write: " + error + "; nothing written");
    return result;
  }
  result.written = true;
  names.pop_back();
  result.frames = std::move(names);
  result.listName = listName;
  result.seconds = kx::seconds(job->summary.total, options.play.speed);
  result.removed = std::move(dropped);
  return result;
}

}  // namespace kinetor::media
