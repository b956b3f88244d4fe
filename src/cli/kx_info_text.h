// The text form of `kinetor info`: a head summary that fits a screen, then
// the sequence as script lines that can be pasted into a script as they are.
#pragma once

#include <string>

#include "media/kx_report.h"

namespace kinetor::cli {

// The full block for one file: head, size, sequence, problems.
std::string kxInfoText(const media::KxReport& report);
// `--brief`: one line for a sound file.
std::string kxBriefLine(const media::KxReport& report);

}  // namespace kinetor::cli
