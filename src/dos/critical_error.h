// Turns a disk or device failure inside any system call into a pending
// message, so the call simply fails to its caller and the user is never asked
// Abort, Retry or Fail.
#pragma once

#include <cstdint>

#include "core/message_catalogue.h"
#include "dos/dos_services.h"

namespace kinetor::dos {

// Status bit 15 clear: the failure is on a disk.
inline constexpr std::uint16_t kCriticalNotDiskBit = 0x8000;

// Stores DiskError or DeviceError in session.pendingMessage, replacing any
// code not yet reported: only the status's disk bit decides, never the DOS
// error code. Draws nothing and calls no other service: it runs inside the
// failing call.
void onCriticalError(Session& session, std::uint16_t status);

// Installs onCriticalError for `session` until the guard goes.
[[nodiscard]] CriticalErrorGuard installCriticalErrorHandler(dos::DosServices& dos, Session& session);

}  // namespace kinetor::dos
