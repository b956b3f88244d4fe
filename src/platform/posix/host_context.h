// What the POSIX services and their open files share: the critical-error
// handler, the rule for which host errors are disk failures, and a seam for
// tests to make a chosen host call fail with a chosen error.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dos/dos_services.h"

namespace kinetor::platform {

// The host calls a test can make fail (see PosixDos::injectHostError).
enum class HostCall : std::uint8_t {
  Open,           // opening a file or a directory
  Read,           // read(2) of a file
  Write,          // write(2) of a file
  Seek,           // lseek(2)
  Rename,         // putting a replacement in place
  ReadDirectory,  // reading a directory's entries
  Stat,           // the status of one directory entry
};

class HostContext {
 public:
  dos::CriticalErrorHandler exchangeHandler(dos::CriticalErrorHandler handler) {
    return std::exchange(handler_, std::move(handler));
  }

  // Called with the errno of a failed host call, before the DOS call fails.
  // Device failures (EIO and the like, and a write to a read-only file
  // system, DOS's write-protected disk) reach the handler as disk failures;
  // every other error is an ordinary failure. True when it was critical.
  bool report(int error, bool writing);

  // The error a test injected for this call, or 0. Counted per call kind.
  int injected(HostCall call);
  void inject(HostCall call, int nthCall, int error);

 private:
  struct Injection {
    HostCall call;
    int remaining;
    int error;
  };
  dos::CriticalErrorHandler handler_;
  std::vector<Injection> injections_;
};

}  // namespace kinetor::platform
