/*
 * Turns a file's frames into terminal bytes and keeps the drawn pictures within a byte budget.
 * draw() asks picture() for the target, which on a miss builds the RGB image, renders it, records
 * its size and drops the oldest pictures if needed; drawAhead() fills the same cache early.
 * setLayout() has to come before the first drawing, as the placement starts at 0 by 0 cells. The
 * file and the renderer are held by reference and must outlive the cache.
 */
#include "play/frame_cache.h"

#include <algorithm>

#include "kx/timeline.h"

namespace kinetor::play {
namespace {

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Kitty keeps every picture it is sent: the one before goes first.
constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";

}  // namespace

RgbImage frameImage(const kx::KxFile& file, int frame) {
  // A format number above the last known one is read as kx::Small, which keeps the size tables in
  // bounds.
  const auto format = static_cast<kx::ImageFormat>(std::min<int>(file.header.format, kx::Small));
  RgbImage image;
  image.width = kx::kImageWidth[format];
  image.height = kx::kImageHeight[format];
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.width * image.height), 0);
  const int perScreen = kx::imagesPerScreen(format);
  // The blank frame, or one past the last screen, leaves every index at 0.
  if (frame >= 0 && frame / perScreen < file.header.screenCount) {
    kx::copyImage(file.screen(frame / perScreen), format, frame % perScreen, indices);
  }
  std::array<std::uint8_t, kx::kPaletteSize> rgb{};
  // A palette of any other size leaves all colours black.
  if (file.palette.size() == kx::kPaletteSize) rgb = kx::paletteToRgb8(file.palette);
  image.pixels.resize(indices.size() * 3);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    std::copy_n(rgb.begin() + indices[i] * 3, 3, image.pixels.begin() + static_cast<std::ptrdiff_t>(i * 3));
  }
  return image;
}

FrameCache::FrameCache(const kx::KxFile& file, PictureRenderer& renderer)
    : file_(file), renderer_(renderer), pictures_(static_cast<std::size_t>(kx::frameLimit(file.header)) + 1) {}

void FrameCache::setLayout(const Graphics& graphics, const Placement& placement, CellSize cell) {
  const PictureFormat format{graphics, placement.columns, placement.rows, cell};
  if (format == format_ && placement == placement_) return;
  format_ = format;
  placement_ = placement;
  // Pictures, order and byte count are cleared together; makeRoom() relies on each queued frame
  // having a picture.
  for (auto& picture : pictures_) picture.reset();
  drawnOrder_.clear();
  cachedBytes_ = 0;
}

// Frame -1 is slot 0 and frame n is slot n + 1. A frame out of range shares the blank slot instead
// of indexing outside the vector.
std::size_t FrameCache::slot(int frame) const {
  const auto index = static_cast<std::size_t>(frame + 1);
  return frame >= kx::kBlankFrame && index < pictures_.size() ? index : 0;
}

std::size_t FrameCache::sizeOf(const Picture& picture) const {
  return picture.image.size() + picture.symbols.cells.size() * sizeof(SymbolCell);
}

const Picture& FrameCache::picture(int frame) {
  std::optional<Picture>& picture = pictures_[slot(frame)];
  if (!picture) {
    picture = renderer_.render(frameImage(file_, frame), format_);
    if (format_.graphics.pixels != PixelMode::Symbols) {
      // Placed once: the sequence draws from the picture's corner.
      std::string placed;
      if (format_.graphics.pixels == PixelMode::Kitty) placed += kKittyDeleteAll;
      placed += cursorTo(placement_.row, placement_.column) + picture->image;
      picture->image = std::move(placed);
    }
    ++drawings_;
    cachedBytes_ += sizeOf(*picture);
    // The frame is worked back from its slot, so one out of range is queued as -1, the picture
    // really stored.
    drawnOrder_.push_back(static_cast<int>(slot(frame)) - 1);
    makeRoom(static_cast<int>(slot(frame)) - 1);
  }
  return *picture;
}

void FrameCache::draw(std::optional<int> from, int to, std::string& out) {
  const Picture& after = picture(to);
  if (format_.graphics.pixels != PixelMode::Symbols) {
    out += after.image;
    return;
  }
  const SymbolPicture* before = nullptr;
  // Looked up only after picture(to), which may have dropped `from` to make room. In that case
  // before stays null and the whole picture is drawn.
  if (from && pictures_[slot(*from)]) before = &pictures_[slot(*from)]->symbols;
  drawSymbols(before, after.symbols, placement_, format_.graphics.colours, out);
}

void FrameCache::makeRoom(int keep) {
  while (cachedBytes_ > kByteBudget && !drawnOrder_.empty()) {
    const int oldest = drawnOrder_.front();
    drawnOrder_.pop_front();
    // The picture just drawn is about to be used, so it goes to the back of the queue. If it is
    // alone it stays even over the budget; without that return the loop would never end.
    if (oldest == keep) {
      drawnOrder_.push_back(oldest);
      if (drawnOrder_.size() == 1) return;
      continue;
    }
    cachedBytes_ -= sizeOf(*pictures_[slot(oldest)]);
    pictures_[slot(oldest)].reset();
  }
}

bool FrameCache::has(int frame) const { return pictures_[slot(frame)].has_value(); }

bool FrameCache::drawAhead(int frame, const std::vector<bool>& shown) {
  const int count = static_cast<int>(pictures_.size()) - 1;  // frame indices
  // At the budget, drawing ahead would only push out other pictures.
  if (count <= 0 || cachedBytes_ >= kByteBudget) return false;
  for (int step = 1; step <= count; ++step) {
    // With 5 frames and frame 3 this tries 4, 0, 1, 2, 3; before the first frame, -1, it starts at
    // 0.
    const int candidate = (std::max(frame, -1) + step) % count;
    const bool wanted = static_cast<std::size_t>(candidate) < shown.size() && shown[static_cast<std::size_t>(candidate)];
    if (wanted && !has(candidate)) {
      picture(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace kinetor::play
