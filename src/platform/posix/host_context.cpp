#include "platform/posix/host_context.h"

#include <cerrno>

namespace kinetor::platform {

namespace {

// DOS critical-error codes and status word for a disk: AH bit 0 set for a
// write, AL the drive (C = 2); bit 15 clear.
constexpr std::uint8_t kWriteProtected = 0x00;
constexpr std::uint8_t kDriveNotReady = 0x02;
constexpr std::uint8_t kWriteFault = 0x0A;
constexpr std::uint8_t kReadFault = 0x0B;
constexpr std::uint8_t kGeneralFailure = 0x0C;
constexpr std::uint16_t kDriveC = 2;
constexpr std::uint16_t kWriteOperation = 0x0100;

std::optional<std::uint8_t> criticalCode(int error, bool writing) {
  switch (error) {
    case EIO:
    case EREMOTEIO:
      return writing ? kWriteFault : kReadFault;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
      return kDriveNotReady;
    case EROFS:
      return kWriteProtected;
    case ESTALE:
    case EUCLEAN:
      return kGeneralFailure;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool HostContext::report(int error, bool writing) {
  const auto code = criticalCode(error, writing);
  if (!code) return false;
  if (handler_) handler_(*code, static_cast<std::uint16_t>(kDriveC | (writing ? kWriteOperation : 0)));
  return true;
}

int HostContext::injected(HostCall call) {
  for (auto it = injections_.begin(); it != injections_.end(); ++it) {
    if (it->call != call) continue;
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
