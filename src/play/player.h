// The player on the terminal: plays the files one after another, drawing
// each show's picture from the frame cache and the status line below it,
// until the user quits or the last file ends.
#pragma once

#include <mutex>
#include <optional>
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

// News for a player from another thread: a new animation, which replaces
// the one playing and starts from the beginning, or a note kept on the
// status line until the next animation (as a failed compile's fault). Each
// wakes the player's terminal while one is attached.
class PlayFeed {
 public:
  void offer(PlayableFile file);
  void note(std::string text);

  // The player's side.
  void attach(terminal::RawTerminal* terminal);
  std::optional<PlayableFile> takeFile();
  bool hasFile();
  std::string noteText();

 private:
  std::mutex mutex_;
  terminal::RawTerminal* terminal_ = nullptr;
  std::optional<PlayableFile> file_;
  std::string note_;
};

// Returns the warnings to print once the terminal is given back: each
// skipped word met, with its file.
std::vector<std::string> runPlayer(const std::vector<PlayableFile>& files, const PlayCommandOptions& options,
                                   const Graphics& graphics, terminal::RawTerminal& terminal,
                                   PictureRenderer& renderer, PlayFeed* feed = nullptr);

}  // namespace kinetor::play
