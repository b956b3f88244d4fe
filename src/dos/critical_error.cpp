#include "dos/critical_error.h"

namespace kinetor::dos {

void onCriticalError(Session& session, std::uint8_t /*errorCode*/, std::uint16_t status) {
  session.pendingMessage = (status & kCriticalNotDiskBit) == 0 ? DiskError : DeviceError;
}

void installCriticalErrorHandler(dos::DosServices& dos, Session& session) {
  // Returning from the handler is what makes the services fail the call.
  dos.installCriticalErrorHandler([&session](std::uint8_t errorCode, std::uint16_t status) {
    onCriticalError(session, errorCode, status);
  });
}

}  // namespace kinetor::dos
