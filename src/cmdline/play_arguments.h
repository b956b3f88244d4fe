// The one reader of the options that say how a KX file plays, for every
// command that has them (info, export, import, play): --fps, --tick,
// --scale, --max-frames, --jobs and --loop, those the command's table has,
// each number checked against the range of its row there.
#pragma once

#include <string>

#include "cmdline/arguments.h"
#include "media/play_export.h"

namespace kinetor::cmdline {

// Fills in what was given: empty on success, else what was wrong, one
// message for one mistake in every command ("--fps wants a whole number
// from 1 to 1000, not '0'").
std::string readPlayOptions(const CommandDescription& command, const Arguments& arguments, media::PlayOptions& options);

}  // namespace kinetor::cmdline
