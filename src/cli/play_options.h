// The options that say how fast a KX file plays and how its GIF is made, as
// `kinetor export` and `kinetor info` take them: their values checked and
// turned into numbers. The option rows themselves are in each command's
// table.
#pragma once

#include <string>

#include "cmdline/arguments.h"
#include "kx/timeline.h"
#include "media/play_export.h"

namespace kinetor::cli {

// Takes --fps, --tick, --scale, --max-frames, --jobs and --loop from the arguments
// where given: empty on success, else what was wrong ("--fps wants a whole
// number from 1 to 1000, not '0'").
std::string readPlayOptions(const cmdline::Arguments& arguments, media::PlayOptions& options);

// "100 ms a frame, 10 ms a tick", or "83.33 ms a frame, ..." at --fps 12.
std::string describeSpeed(const kx::PlaySpeed& speed);

}  // namespace kinetor::cli
