// `kinetor info` and `kinetor export` with their output streams as
// parameters, so tests run them in-process and read what they print.
#pragma once

#include <cstdio>
#include <span>

namespace kinetor::cli {

int infoCommand(std::span<char* const> args, std::FILE* out, std::FILE* err);
int exportCommand(std::span<char* const> args, std::FILE* out, std::FILE* err);

}  // namespace kinetor::cli
