/*
 * Forks a test body into a child and polls for its end, so that an exit, a signal or a passed
 * deadline comes back as one outcome. The helpers at the end read figures of the calling process
 * from /proc, so when the body calls them they measure the child.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace kinetor::test {

ChildOutcome runInChild(const std::function<int()>& body, std::chrono::milliseconds timeout) {
  const pid_t pid = ::fork();
  if (pid < 0) return {.timedOut = false};
  if (pid == 0) {
    int result = 255;
    try {
      result = body();
    } catch (...) {
    }
    ::_exit(result & 0xFF);
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  ChildOutcome outcome;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Checked after a poll found the child still running, so even a zero timeout polls once.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      outcome.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

namespace {

long statusField(const std::string& wanted) {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == wanted && in >> value) return value;
    // Skips the rest of an unwanted line, so the next word read is a key again.
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace

long peakResidentKilobytes() { return statusField("VmHWM:"); }
long residentKilobytes() { return statusField("VmRSS:"); }

}  // namespace kinetor::test
