// `kinetor info --timeline`: how a KX file plays, added up from its timeline
// (frames, duration, images never shown, skipped words, loops that play once,
// words behind E), as text and as the JSON member "timeline".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "kx/kx_reader.h"
#include "kx/timeline.h"

namespace kinetor::cli {

// `speed` is the one asked for; `speedGiven` adds its figures beside the
// default speed's.
std::string timelineText(const kx::KxFile& file, const kx::PlaySpeed& speed, bool speedGiven);
nlohmann::ordered_json timelineJson(const kx::KxFile& file, const kx::PlaySpeed& speed);

}  // namespace kinetor::cli
