/*
 * Reads a KX file for play and steps through the images its timeline shows, with the helpers that
 * turn them into pictures. preparePlay comes first: it reads the file, adds up the timeline and
 * refuses what cannot be exported, handing back a PlayJob. A ShownImages over that job's file then
 * yields one show per call of next(), as palette indices that scaleRect enlarges and playPalette
 * gives colours to.
 */
#include "media/shown_images.h"

#include <algorithm>
#include <cstdio>

#include "core/utf8_path.h"
#include "media/kx_export.h"
#include "media/kx_report.h"
#include "platform/platform.h"

namespace kinetor::media {

// Opened as every export opens its input: '-' is standard input, and only a
// regular file is read.
std::optional<kx::KxFile> readKxForPlay(const std::filesystem::path& path, std::string& error) {
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(utf8FromPath(path), error);
  if (!in) return std::nullopt;
  kx::KxReadResult read = kx::readKxFile(*in);
  if (!read.file) {
    error = kxReadFailure(utf8FromPath(path), read);
    return std::nullopt;
  }
  // Return does not move a member of a local by itself; without the move the whole file would be
  // copied.
  return std::move(read.file);
}

std::array<std::uint8_t, kx::kPaletteSize> playPalette(const kx::KxFile& file) {
  if (file.palette.empty()) return {};
  return kx::paletteToRgb8(file.palette);
}

// Holds a reference to `file`, which must outlive this object and stay where it is. The members
// are set in the order the class declares them, so width_ and height_ must stay declared before
// pixels_, whose size comes from them.
ShownImages::ShownImages(const kx::KxFile& file)
    : file_(file),
      width_(kx::kImageWidth[file.header.format]),
      height_(kx::kImageHeight[file.header.format]),
      cursor_(file.sequence, kx::frameLimit(file.header)),
      pixels_(static_cast<std::size_t>(width_) * height_) {}

// Replaces the pixels in place, so a caller that compares two shows must copy the earlier one. The
// duration is added at once, which makes endsAt() the end of the current show, not its start. At
// the end of the play the last show and its pixels stay.
bool ShownImages::next() {
  std::optional<kx::Show> show = cursor_.next();
  if (!show) return false;
  show_ = *show;
  elapsed_ += show_.duration;
  const auto format = static_cast<kx::ImageFormat>(file_.header.format);
  if (show_.frame == kx::kBlankFrame) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    return true;
  }
  const int perScreen = kx::imagesPerScreen(format);
  // Frames count from 0 across the screens: with 16 images a screen, frame 35 is image 3 of screen
  // 2.
  kx::copyImage(file_.screen(show_.frame / perScreen), format, show_.frame % perScreen, pixels_);
  return true;
}

std::unique_ptr<Progress> playProgress(const PlayExportOptions& options, std::uint64_t total) {
  if (!options.progress) return std::make_unique<NoProgress>();
  return options.progress("frames", total);
}

// A positive `jobs` is taken as it is; kMostJobs caps just the number found from the processors.
int workThreads(int jobs) { return jobs > 0 ? jobs : std::min(platform::usableProcessorCount(), kMostJobs); }

// The rectangle must lie inside the image, `scale` be at least 1 and `out` be another buffer than
// `pixels`. A row of 7 9 at scale 3 becomes 7 7 7 9 9 9, and is then copied twice below itself.
void scaleRect(std::span<const std::uint8_t> pixels, int width, const kx::ImageRect& rect, int scale,
               std::vector<std::uint8_t>& out) {
  const std::size_t rowLength = static_cast<std::size_t>(rect.width) * scale;
  out.resize(rowLength * rect.height * scale);
  std::uint8_t* row = out.data();
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* source = pixels.data() + static_cast<std::size_t>(y) * width + rect.x;
    if (scale == 1) {
      std::copy(source, source + rect.width, row);
      row += rowLength;
      continue;
    }
    std::uint8_t* at = row;
    for (int x = 0; x < rect.width; ++x, at += scale) std::fill(at, at + scale, source[x]);
    // The row once made, its copies below it.
    for (int copy = 1; copy < scale; ++copy) std::copy(row, row + rowLength, row + copy * rowLength);
    row += rowLength * scale;
  }
}

void warnSkippedWords(Diagnostics& diagnostics, const std::string& name, const kx::TimelineSummary& summary) {
  const std::uint8_t kinds = summary.skippedKinds();
  for (int kind = 0; kind < kx::kSkippedWordKinds; ++kind) {
    // Bit n of the mask stands for the kind of value n; kinds not met get no warning.
    if (!(kinds & (1u << kind))) continue;
    const auto which = static_cast<kx::SkippedWord>(kind);
    std::size_t count = 0;
    std::size_t first = 0;
    for (const kx::SkippedWordAt& at : summary.skipped) {
      if (at.kind != which) continue;
      if (count++ == 0) first = at.word;
    }
    addWarning(diagnostics, name,
               std::to_string(count) + (count == 1 ? " word" : " words") + " skipped (" +
                   std::string(kx::describe(which)) + ", first at word " + std::to_string(first) + ")");
  }
}

namespace fs = std::filesystem;

bool isInput(const fs::path& output, const fs::path& input) {
  return input != "-" && platform::sameHostFile(utf8FromPath(output), utf8FromPath(input));
}

std::string sameAsInput(const fs::path& input) { return "is the same file as the input " + utf8FromPath(input); }

// The order matters: a play with no shows or too many is refused before the directory is made, so
// it leaves none behind. The skipped words are warned about last, so a refused play reports just
// its error. Exactly maxFrames shows still pass.
std::optional<PlayJob> preparePlay(const PlayExportOptions& options, Diagnostics& err, const char* what,
                                   const char* suffix) {
  PlayJob job;
  job.inputName = utf8FromPath(options.input);
  job.base = outputStem(options.input);
  std::string error;
  std::optional<kx::KxFile> file = readKxForPlay(options.input, error);
  if (!file) {
    addError(err, job.inputName, error);
    return std::nullopt;
  }
  job.file = std::move(*file);
  job.summary = kx::summarizeTimeline(job.file.sequence, kx::frameLimit(job.file.header));
  if (job.summary.shows == 0) {
    addError(err, job.inputName, std::string("the sequence shows no image; no ") + what + " written");
    return std::nullopt;
  }
  if (job.summary.shows > options.play.maxFrames) {
    addError(err, job.inputName,
             "the play shows " + std::to_string(job.summary.shows) + " frames, more than the " +
                 std::to_string(options.play.maxFrames) + " --max-frames allows; no " + what +
                 " written (shorten the loops, or raise --max-frames)");
    return std::nullopt;
  }
  if (error = makeExportDirectory(options.directory); !error.empty()) {
    addError(err, utf8FromPath(options.directory), error);
    return std::nullopt;
  }
  job.outputName = options.outputName.empty() ? job.base + suffix : options.outputName;
  job.outputPath = options.directory / pathFromUtf8(job.outputName);
  if (isInput(job.outputPath, options.input)) {
    addError(err, utf8FromPath(job.outputPath), sameAsInput(options.input) + "; nothing written");
    return std::nullopt;
  }
  warnSkippedWords(err, job.inputName, job.summary);
  return job;
}

}  // namespace kinetor::media
