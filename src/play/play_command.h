// `kinetor play`: its arguments, the files read before the terminal is
// touched, then the player, or one frame printed for --frame.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kx/kx_reader.h"
#include "play/play_options.h"
#include "play/player.h"

namespace kinetor::play {

int runPlayCommand(std::span<char* const> args);

// The script `name` compiled in memory, writing nothing; none on a fault,
// with `diagnostic` the fault as compile prints it, uncoloured.
std::optional<kx::KxFile> compileForPlay(const std::string& name, std::string& diagnostic);

// Plays `first` on the terminal as play does, then whatever `feed` hands
// over, until the user quits; `command` names the messages. The status.
int playFed(PlayableFile first, const PlayCommandOptions& options, PlayFeed& feed, std::string_view command);

}  // namespace kinetor::play
