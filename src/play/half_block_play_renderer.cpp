// The Windows build's renderer: half blocks, in 24-bit colour where the
// console takes virtual-terminal sequences and in a pipe, else in the
// console's 16 colours.
#include "platform/platform.h"
#include "play/half_block_renderer.h"
#include "play/play_renderer.h"

namespace kinetor::play {
namespace {

class HalfBlockPlayRenderer final : public PlayRenderer {
 public:
  TerminalTraits databaseTraits(char**) const override {
    TerminalTraits traits;
    traits.trueColour = !platform::standardOutputWindowSize() || platform::streamShowsColour(1);
    return traits;
  }
  bool drawsImages() const override { return false; }
  Picture render(const RgbImage& image, const PictureFormat& format) override {
    return blocks_.render(image, format);
  }

 private:
  HalfBlockRenderer blocks_;
};

}  // namespace

std::unique_ptr<PlayRenderer> loadPlayRenderer(std::string&) { return std::make_unique<HalfBlockPlayRenderer>(); }

}  // namespace kinetor::play
