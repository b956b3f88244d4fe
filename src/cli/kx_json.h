// `kinetor info --json`: one JSON object per file, schema
// "kinetor-kx-info/2" (docs/kx-info-json.md). Built with nlohmann::json so
// every string is escaped as JSON requires.
#pragma once

#include <nlohmann/json.hpp>

#include "media/kx_report.h"

namespace kinetor::cli {

inline constexpr const char* kKxInfoSchema = "kinetor-kx-info/2";

nlohmann::ordered_json kxInfoJson(const media::KxReport& report);

}  // namespace kinetor::cli
