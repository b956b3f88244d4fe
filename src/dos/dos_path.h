// DOS path and name rules shared by every implementation of the services:
// splitting a path, case folding of ASCII letters, search pattern matching.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"

namespace kinetor::dos {

struct DosPath {
  std::optional<std::uint8_t> drive;  // 0 = A, when the path starts with "X:"
  bool fromRoot = false;              // starts with "\" or "/" (after the drive)
  std::vector<std::string> components;  // "." and ".." kept; empty ones dropped
};

// Both "\" and "/" separate. Nothing for an empty path or one with a zero byte.
std::optional<DosPath> parseDosPath(std::string_view path);
// The path to a file to open or create: parsed, its last component neither "."
// nor ".." and without wildcards.
std::optional<DosPath> parseFilePath(std::string_view path);

// The rules fold case as DOS does, in ASCII only.
using kinetor::equalsIgnoringCase;
using kinetor::upperAscii;

// The DOS search rule: each side of the last dot padded to 8 and 3 characters,
// "?" matching any character or none, "*" filling the rest of its field.
// "." and ".." are a name of dots with a blank extension: "*.*" and "*"
// match them, "*.KXS" does not.
bool matchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace kinetor::dos
