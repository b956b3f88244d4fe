#include "core/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace kinetor {
namespace {

void* reserve = nullptr;

// Called by operator new when it finds no memory: gives the reserve back and
// steps aside, so the retry either succeeds or throws std::bad_alloc with
// room enough to do so.
void releaseReserve() {
  std::set_new_handler(nullptr);
  std::free(reserve);
  reserve = nullptr;
}

}  // namespace

bool keepMemoryReserve(std::size_t bytes) {
  reserve = std::malloc(bytes);
  if (!reserve) return false;
  std::set_new_handler(releaseReserve);
  return true;
}

}  // namespace kinetor
