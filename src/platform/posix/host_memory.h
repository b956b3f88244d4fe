// The memory this process can still get: the smallest of the host's available
// memory, the address-space limit and the control group's limit.
#pragma once

#include <cstdint>

namespace kinetor::platform {

std::uint64_t hostAvailableMemory();

}  // namespace kinetor::platform
