// Pictures drawn by chafa, the library loaded only when something is played:
// the program itself does not link it, so no other command pays for loading
// chafa and glib. Nothing else in KINETOR knows chafa exists.
#pragma once

#include <memory>
#include <string>

#include "play/graphics.h"
#include "play/picture.h"
#include "play/play_renderer.h"

namespace kinetor::play {

class ChafaRenderer final : public PlayRenderer {
 public:
  struct Library;  // the loaded library's entry points

  // Loads the shared library; nothing, and why in `error`, when it cannot.
  static std::unique_ptr<ChafaRenderer> load(std::string& error);
  explicit ChafaRenderer(std::unique_ptr<Library> library);
  ~ChafaRenderer() override;
  ChafaRenderer(const ChafaRenderer&) = delete;
  ChafaRenderer& operator=(const ChafaRenderer&) = delete;

  // What chafa's terminal database knows of the terminal the environment
  // (TERM and the variables terminals set) describes.
  TerminalTraits databaseTraits(char** environment) const override;

  // Throws std::bad_alloc when memory is short: chafa itself would abort.
  Picture render(const RgbImage& image, const PictureFormat& format) override;

 private:
  std::unique_ptr<Library> library_;
};

}  // namespace kinetor::play
