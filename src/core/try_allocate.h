// Allocations that fail by a null pointer, never by an exception. Under a
// tight memory limit the C++ runtime may have no room left even for the
// exception object, and a throw then ends the process on the spot; the
// buffers a command cannot do without are had this way, so a shortage is
// the command's own NOT ENOUGH MEMORY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace kinetor {

template <typename T>
std::unique_ptr<T> tryMakeUnique() {
  return std::unique_ptr<T>(new (std::nothrow) T());
}

// Bytes left uninitialised, as malloc gives them.
inline std::unique_ptr<std::uint8_t[]> tryAllocateBytes(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

}  // namespace kinetor
