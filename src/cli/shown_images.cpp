/*
 * Steps through a KX file's timeline and turns each show into a scaled image of colour indices. A
 * ShownImages keeps a reference to the file it was built on, so the file must outlive it. After a
 * next() that returns true, show(), pixels() and endsAt() describe the same show; the following
 * next() overwrites them.
 */
#include "cli/shown_images.h"

#include <algorithm>
#include <cstdio>

#include "cli/kx_report.h"
#include "cli/printable.h"
#include "platform/platform.h"

namespace kinetor::cli {

// Opened as every export opens its input: '-' is standard input, and only a
// regular file is read.
std::optional<kx::KxFile> readKxForPlay(const std::filesystem::path& path, std::string& error) {
  const std::unique_ptr<kx::ByteSource> in = platform::openInputFile(path.string(), error);
  if (!in) return std::nullopt;
  kx::KxReadResult read = kx::readKxFile(*in);
  if (!read.file) {
    error = read.message;
    return std::nullopt;
  }
  // A plain return would copy this member of a local, so std::move saves copying the whole file.
  return std::move(read.file);
}

std::array<std::uint8_t, kx::kPaletteSize> playPalette(const kx::KxFile& file) {
  if (file.palette.empty()) return {};
  return kx::paletteToRgb8(file.palette);
}

ShownImages::ShownImages(const kx::KxFile& file, int scale)
    : file_(file),
      scale_(scale),
      width_(kx::kImageWidth[file.header.format] * scale),
      height_(kx::kImageHeight[file.header.format] * scale),
      cursor_(file.sequence, kx::frameLimit(file.header)),
      image_(static_cast<std::size_t>(kx::kImageWidth[file.header.format]) * kx::kImageHeight[file.header.format]),
      pixels_(static_cast<std::size_t>(width_) * height_) {}

bool ShownImages::next() {
  std::optional<kx::Show> show = cursor_.next();
  if (!show) return false;
  show_ = *show;
  // Added before the image is drawn, so endsAt() gives the end of the current show, not its start.
  elapsed_ += show_.duration;
  const auto format = static_cast<kx::ImageFormat>(file_.header.format);
  if (show_.frame == kx::kBlankFrame) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    return true;
  }
  const int perScreen = kx::imagesPerScreen(format);
  // Frames count from 0 across the screens: with four images a screen, frame 5 is image 1 of
  // screen 1.
  kx::copyImage(file_.screen(show_.frame / perScreen), format, show_.frame % perScreen, image_);
  const int imageWidth = kx::kImageWidth[format];
  for (int y = 0; y < height_; ++y) {
    // A source pixel becomes a square of scale_ by scale_: at scale 3, rows 0 to 2 repeat source
    // row 0 and rows 3 to 5 source row 1.
    const std::uint8_t* source = image_.data() + static_cast<std::size_t>(y / scale_) * imageWidth;
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) row[x] = source[x / scale_];
  }
  return true;
}

void warnSkippedWords(std::FILE* err, const std::string& name, const kx::TimelineSummary& summary) {
  const std::uint8_t kinds = summary.skippedKinds();
  for (int kind = 0; kind < kx::kSkippedWordKinds; ++kind) {
    if (!(kinds & (1u << kind))) continue;
    const auto which = static_cast<kx::SkippedWord>(kind);
    std::size_t count = 0;
    std::size_t first = 0;
    for (const kx::SkippedWordAt& at : summary.skipped) {
      if (at.kind != which) continue;
      // The old count is tested, so first keeps the word of the first entry of this kind while
      // count runs on.
      if (count++ == 0) first = at.word;
    }
    std::fprintf(err, "kinetor: %s: warning: %zu %s skipped (%s, first at word %zu)\n", printableName(name).c_str(), count,
                 count == 1 ? "word" : "words", std::string(kx::describe(which)).c_str(), first);
  }
}

}  // namespace kinetor::cli
