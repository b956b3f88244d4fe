/*
 * Sorts failed host calls into DOS critical errors and ordinary failures, and plays back errors
 * queued for tests. report() looks the errno up and calls the handler, if one is set, only for a
 * critical one; it returns true for those even without a handler.
 */
#include "platform/posix/host_context.h"

#include <cerrno>

#include "dos/critical_error.h"

namespace kinetor::platform {

namespace {

// The status word for a disk names its drive in AL: the host is drive C.
constexpr std::uint16_t kDriveC = 2;

std::optional<std::uint8_t> criticalCode(int error, bool writing) {
  switch (error) {
    case EIO:
    case EREMOTEIO:
      return writing ? dos::kCriticalWriteFault : dos::kCriticalReadFault;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
      return dos::kCriticalDriveNotReady;
    case EROFS:
      return dos::kCriticalWriteProtected;
    case ESTALE:
    case EUCLEAN:
      return dos::kCriticalGeneralFailure;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool HostContext::report(int error, bool writing) {
  const auto code = criticalCode(error, writing);
  if (!code) return false;
  if (handler_) handler_(*code, static_cast<std::uint16_t>(kDriveC | (writing ? dos::kCriticalWriteBit : 0)));
  return true;
}

int HostContext::injected(HostCall call) {
  for (auto it = injections_.begin(); it != injections_.end(); ++it) {
    if (it->call != call) continue;
    // Every queued entry of this kind counts down until one fires: inject(Read, 3, EIO) goes from
    // 3 to 2 to 1, and the third read gets EIO. The entry is then erased, so it fires once.
    if (--it->remaining > 0) continue;
    const int error = it->error;
    injections_.erase(it);
    return error;
  }
  return 0;
}

void HostContext::inject(HostCall call, int nthCall, int error) {
  if (nthCall >= 1 && error != 0) injections_.push_back({call, nthCall, error});
}

}  // namespace kinetor::platform
