// `kinetor import` with its output streams as parameters, so tests run it
// in-process and read what it prints.
#pragma once

#include <cstdio>
#include <span>

namespace kinetor::cli {

int importCommand(std::span<char* const> args, std::FILE* out, std::FILE* err);

}  // namespace kinetor::cli
