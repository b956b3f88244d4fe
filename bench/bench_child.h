// Running a benchmark's child: argv in a directory, its stdout to a file, timed
// from fork to reaping, with the child's own peak memory from wait4.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kinetor::bench {

struct Run {
  double seconds = 0;
  long maxRssKiB = 0;
  int status = -1;
};

// Runs argv in `directory`, stdout to `output` (or /dev/null), and measures it
// from fork to reaping; wait4 gives the child's own peak resident size.
inline Run runChild(const std::vector<std::string>& argv, const std::filesystem::path& directory, const std::filesystem::path& output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string out = output.empty() ? "/dev/null" : output.string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    ::close(fd);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  Run run;
  if (pid < 0) return run;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kinetor::bench
