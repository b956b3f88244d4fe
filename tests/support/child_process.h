// Runs a piece of a test in a forked child, so a hang becomes a timeout and
// a crash or a memory peak stays the child's.
//
//   const auto code = runInChild([&] { return compile() == NoMessage ? 0 : 1; }, 10s);
//   ASSERT_EQ(code, 0);
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace kinetor::test {

struct ChildOutcome {
  bool exited = false;  // `code` holds the exit status
  int code = 0;
  int signal = 0;       // the signal that ended it, when !exited
  bool timedOut = false;
};

// The child runs `body` and exits with its result (0 to 255), without running
// the parent's atexit handlers or flushing its streams. Past `timeout` it is
// killed (SIGKILL) and the outcome says timedOut.
ChildOutcome runInChild(const std::function<int()>& body, std::chrono::milliseconds timeout);

// The peak resident set of the calling process in kB (VmHWM), and the
// current one (VmRSS); 0 when /proc cannot tell.
long peakResidentKilobytes();
long residentKilobytes();

}  // namespace kinetor::test
