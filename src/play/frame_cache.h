// The pictures of one KX file, each rendered once for the current layout and
// kept, so showing a frame costs one write: of the image sequence already
// made, or of the symbol cells that differ from the picture on view. A new
// layout (a resize, other graphics) renders them again as they are shown.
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

  // Appends the bytes that draw frame `to` in its place over frame `from`
  // (none: over whatever is there), rendering what is not yet.
  void draw(std::optional<int> from, int to, std::string& out);
  bool has(int frame) const;
  // Draws the first frame after `frame` (in index order, wrapping) that the
  // play shows (`shown`, per frame index) and that is not drawn yet; false
  // when there is none.
  bool drawAhead(int frame, const std::vector<bool>& shown);
  std::size_t drawings() const { return drawings_; }

 private:
  std::size_t slot(int frame) const;
  const Picture& picture(int frame);
  std::size_t sizeOf(const Picture& picture) const;
  void makeRoom(int keep);

  const kx::KxFile& file_;
  PictureRenderer& renderer_;
  PictureFormat format_;
  Placement placement_;
  std::vector<std::optional<Picture>> pictures_;  // the blank frame, then each frame index
  std::deque<int> drawnOrder_;
  std::size_t cachedBytes_ = 0;
  std::size_t drawings_ = 0;
};

}  // namespace kinetor::play
