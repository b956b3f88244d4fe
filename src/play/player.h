// The player on the terminal: plays the files one after another, drawing
// each show's picture from the frame cache and the status line below it,
// until the user quits or the last file ends.
#pragma once

#include <string>
#include <vector>

#include "kx/kx_reader.h"
#include "play/graphics.h"
#include "play/picture.h"
#include "play/play_options.h"
#include "terminal/raw_terminal.h"

namespace kinetor::play {

struct PlayableFile {
  std::string name;  // as named on the command line
  kx::KxFile file;
};

// Returns the warnings to print once the terminal is given back: each
// skipped word met, with its file.
std::vector<std::string> runPlayer(const std::vector<PlayableFile>& files, const PlayCommandOptions& options,
                                   const Graphics& graphics, terminal::RawTerminal& terminal,
                                   PictureRenderer& renderer);

}  // namespace kinetor::play
