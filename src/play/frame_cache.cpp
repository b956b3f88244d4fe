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
  const auto format = static_cast<kx::ImageFormat>(std::min<int>(file.header.format, kx::Small));
  RgbImage image;
  image.width = kx::kImageWidth[format];
  image.height = kx::kImageHeight[format];
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.width * image.height), 0);
  const int perScreen = kx::imagesPerScreen(format);
  if (frame >= 0 && frame / perScreen < file.header.screenCount) {
    kx::copyImage(file.screen(frame / perScreen), format, frame % perScreen, indices);
  }
  std::array<std::uint8_t, kx::kPaletteSize> rgb{};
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
  for (auto& picture : pictures_) picture.reset();
  drawnOrder_.clear();
  cachedBytes_ = 0;
}

std::string FrameCache::place(const std::string& picture) const {
  std::string out;
  out.reserve(picture.size() + 16 * static_cast<std::size_t>(placement_.rows));
  if (format_.graphics.pixels == PixelMode::Kitty) out += kKittyDeleteAll;
  int row = placement_.row;
  out += cursorTo(row, placement_.column);
  if (format_.graphics.pixels != PixelMode::Symbols) return out + picture;
  // Symbols come a row a line: each line goes to its own row.
  for (const char c : picture) {
    if (c == '\n') {
      out += cursorTo(++row, placement_.column);
    } else {
      out += c;
    }
  }
  return out;
}

void FrameCache::makeRoom(int keep) {
  while (cachedBytes_ > kByteBudget && !drawnOrder_.empty()) {
    const int oldest = drawnOrder_.front();
    drawnOrder_.pop_front();
    if (oldest == keep) {
      drawnOrder_.push_back(oldest);
      if (drawnOrder_.size() == 1) return;
      continue;
    }
    cachedBytes_ -= pictures_[slot(oldest)]->size();
    pictures_[slot(oldest)].reset();
  }
}

bool FrameCache::has(int frame) const {
  return slot(frame) < pictures_.size() && pictures_[slot(frame)].has_value();
}

const std::string& FrameCache::bytes(int frame) {
  if (slot(frame) >= pictures_.size()) frame = kx::kBlankFrame;
  std::optional<std::string>& picture = pictures_[slot(frame)];
  if (!picture) {
    picture = place(renderer_.render(frameImage(file_, frame), format_));
    ++drawings_;
    cachedBytes_ += picture->size();
    drawnOrder_.push_back(frame);
    makeRoom(frame);
  }
  return *picture;
}

bool FrameCache::drawAhead(int frame, const std::vector<bool>& shown) {
  const int count = static_cast<int>(pictures_.size()) - 1;  // frame indices
  if (count <= 0 || cachedBytes_ >= kByteBudget) return false;
  for (int step = 1; step <= count; ++step) {
    const int candidate = (std::max(frame, -1) + step) % count;
    const bool wanted = static_cast<std::size_t>(candidate) < shown.size() && shown[static_cast<std::size_t>(candidate)];
    if (wanted && !has(candidate)) {
      bytes(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace kinetor::play
