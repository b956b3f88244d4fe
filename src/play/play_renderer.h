// The renderer the build plays with, and what it knows of the terminal
// before asking the terminal itself: chafa, loaded at run time, where the
// build has it; half blocks on the Windows console.
#pragma once

#include <memory>
#include <string>

#include "play/graphics.h"
#include "play/picture.h"

namespace kinetor::play {

class PlayRenderer : public PictureRenderer {
 public:
  // What is known of the terminal the environment describes.
  virtual TerminalTraits databaseTraits(char** environment) const = 0;
  // Whether it draws sixel and kitty pictures, or symbols alone.
  virtual bool drawsImages() const { return true; }
};

// Nothing, and why in `error`, when the build's renderer cannot be had.
std::unique_ptr<PlayRenderer> loadPlayRenderer(std::string& error);

}  // namespace kinetor::play
