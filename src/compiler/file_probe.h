// Why a file could not be opened or read, for diagnostics only: what the
// services tell of their last failure, else asked of the directory search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/detail_text.h"
#include "dos/dos_services.h"

namespace kinetor::compiler {

// The detail for what the services said of a failure: "permission denied",
// "too many open files", "not a regular file", else `otherwise`.
std::string faultText(Language language, dos::FileFault fault, Detail otherwise);

// "missing", "read-only", "a directory", "64777 bytes long, needs 64778" (when
// `neededSize` is given and the file is shorter) or `otherwise`.
std::string describeFileFault(dos::DosServices& dos, Language language, std::string_view name, Detail otherwise,
                              std::uint32_t neededSize = 0);

// Why a file could not be created: "a directory", "read-only" (an existing
// entry of that name) or "cannot be created".
std::string describeCreateFault(dos::DosServices& dos, Language language, std::string_view name);

}  // namespace kinetor::compiler
