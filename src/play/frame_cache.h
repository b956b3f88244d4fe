// The pictures of one KX file, each drawn once for the current layout and
// kept, so showing a frame costs one write of bytes already made. A new
// layout (a resize, other graphics) draws them again as they are shown.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kx/kx_reader.h"
#include "play/fit.h"
#include "play/graphics.h"
#include "play/picture.h"

namespace kinetor::play {

// A frame's image in RGB through the file's palette; kx::kBlankFrame is the
// screen of colour 0 shown before any image, at the format's image size.
RgbImage frameImage(const kx::KxFile& file, int frame);

class FrameCache {
 public:
  // More than this many bytes of drawn pictures and the oldest are let go
  // (a 22-screen SMALL file on a large terminal would otherwise keep a
  // hundred megabytes).
  static constexpr std::size_t kByteBudget = std::size_t{256} << 20;

  FrameCache(const kx::KxFile& file, PictureRenderer& renderer);

  void setLayout(const Graphics& graphics, const Placement& placement, CellSize cell);
  const Placement& placement() const { return placement_; }

  // The bytes that draw the frame in its place, drawn now if not yet.
  const std::string& bytes(int frame);
  bool has(int frame) const;
  // Draws the first frame after `frame` (in index order, wrapping) that the
  // play shows (`shown`, per frame index) and that is not drawn yet; false
  // when there is none.
  bool drawAhead(int frame, const std::vector<bool>& shown);
  std::size_t drawings() const { return drawings_; }

 private:
  std::size_t slot(int frame) const { return static_cast<std::size_t>(frame + 1); }
  std::string place(const std::string& picture) const;
  void makeRoom(int keep);

  const kx::KxFile& file_;
  PictureRenderer& renderer_;
  PictureFormat format_;
  Placement placement_;
  std::vector<std::optional<std::string>> pictures_;  // the blank frame, then each frame index
  std::deque<int> drawnOrder_;
  std::size_t cachedBytes_ = 0;
  std::size_t drawings_ = 0;
};

}  // namespace kinetor::play
