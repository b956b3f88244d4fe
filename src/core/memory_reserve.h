// A block of memory kept from the start and given back at the first
// allocation that fails. Without it, a process out of memory may have no
// room left for the std::bad_alloc it throws, and the C++ runtime then ends
// it on the spot (terminate, abort) instead of letting the command report
// NOT ENOUGH MEMORY or give the terminal back.
#pragma once

#include <cstddef>

namespace kinetor {

inline constexpr std::size_t kMemoryReserveSize = 32 * 1024;

// Takes the reserve and installs the new-handler that releases it; false when
// even the reserve cannot be had (the process should not go on then).
bool keepMemoryReserve(std::size_t bytes = kMemoryReserveSize);

}  // namespace kinetor
