// What the Win32 services and their open files share: the critical-error
// handler and the rule for which Windows errors are disk failures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

#include "dos/dos_services.h"

namespace kinetor::platform {

class Win32Context {
 public:
  dos::CriticalErrorHandler exchangeHandler(dos::CriticalErrorHandler handler) {
    return std::exchange(handler_, std::move(handler));
  }
  // Called with the GetLastError() of a failed call, before the DOS call
  // fails. Device failures (a drive not ready, a CRC error, a write-protected
  // disk, ...) reach the handler as failures of disk `drive` (0 = A); every
  // other error is an ordinary failure. True when it was critical.
  bool report(DWORD error, bool writing, std::uint8_t drive);

 private:
  dos::CriticalErrorHandler handler_;
};

// The drive of a host path "X:...", else C.
std::uint8_t driveOfPath(const std::wstring& path);

}  // namespace kinetor::platform
