#include "dos/critical_error.h"

namespace kinetor::dos {

void onCriticalError(Session& session, std::uint16_t status) {
  session.pendingMessage = (status & kCriticalNotDiskBit) == 0 ? DiskError : DeviceError;
}

CriticalErrorGuard installCriticalErrorHandler(dos::DosServices& dos, Session& session) {
  // Returning from the handler is what makes the services fail the call.
  return dos.installCriticalErrorHandler([&session](std::uint8_t /*errorCode*/, std::uint16_t status) {
    onCriticalError(session, status);
  });
}

}  // namespace kinetor::dos
