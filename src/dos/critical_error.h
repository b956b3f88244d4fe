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
// Status bit 8 (AH bit 0) set: the failing call was writing.
inline constexpr std::uint16_t kCriticalWriteBit = 0x0100;

// The critical-error codes a failing call hands the handler (DOS's DI).
inline constexpr std::uint8_t kCriticalWriteProtected = 0x00;
inline constexpr std::uint8_t kCriticalDriveNotReady = 0x02;
inline constexpr std::uint8_t kCriticalUnknownMedia = 0x07;
inline constexpr std::uint8_t kCriticalWriteFault = 0x0A;
inline constexpr std::uint8_t kCriticalReadFault = 0x0B;
inline constexpr std::uint8_t kCriticalGeneralFailure = 0x0C;

// Stores DiskError or DeviceError in session.pendingMessage, replacing any
// code not yet reported: only the status's disk bit decides, never the DOS
// error code. Draws nothing and calls no other service: it runs inside the
// failing call.
void onCriticalError(Session& session, std::uint16_t status);

// Installs onCriticalError for `session` until the guard goes.
[[nodiscard]] CriticalErrorGuard installCriticalErrorHandler(dos::DosServices& dos, Session& session);

}  // namespace kinetor::dos
