/*
 * Sorts Windows error codes into device failures, which become DOS critical-error codes and go to
 * the handler, and ordinary errors, which give false and leave the handler uncalled. Drives are
 * numbered from 0 for A throughout.
 */
#include "platform/win32/win32_context.h"

#include <optional>
#include <string>

#include "dos/critical_error.h"

namespace kinetor::platform {
namespace {

constexpr std::uint8_t kDriveC = 2;

std::optional<std::uint8_t> criticalCode(DWORD error, bool writing) {
  // ERROR_WRITE_PROTECT (19) to ERROR_GEN_FAILURE (31) are the DOS
  // critical-error codes 0 to 12 plus 19, as they have been since DOS.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    // The two number ranges run in step, so a subtraction converts: ERROR_CRC, 23, less 19 gives
    // code 4.
    return static_cast<std::uint8_t>(error - ERROR_WRITE_PROTECT);
  }
  switch (error) {
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
      return dos::kCriticalDriveNotReady;
    case ERROR_UNRECOGNIZED_MEDIA:
      return dos::kCriticalUnknownMedia;
    case ERROR_IO_DEVICE:
      return writing ? dos::kCriticalWriteFault : dos::kCriticalReadFault;
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return dos::kCriticalGeneralFailure;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The result tells only what kind of error it was: a device failure gives true even when no
// handler is set.
bool Win32Context::report(DWORD error, bool writing, std::uint8_t drive) {
  const auto code = criticalCode(error, writing);
  if (!code) return false;
  if (handler_) handler_(*code, static_cast<std::uint16_t>(drive | (writing ? dos::kCriticalWriteBit : 0)));
  return true;
}

std::uint8_t driveOfPath(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') {
    // Clearing bit 0x20 makes an ASCII letter a capital: 'c', 0x63, becomes 0x43 and gives drive
    // 2.
    const wchar_t letter = path[0] & ~0x20;
    if (letter >= L'A' && letter <= L'Z') return static_cast<std::uint8_t>(letter - L'A');
  }
  return kDriveC;
}

}  // namespace kinetor::platform
