// Running a benchmark's children: argv in a directory, its stdout to a file,
// timed from fork to reaping, with the child's own CPU time and peak memory
// from wait4; and the scratch directory they run in.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetor::bench {

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user plus system
  long maxRssKiB = 0;
  int status = -1;
};

inline double cpuSecondsOf(const rusage& usage) {
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs argv in `directory` (empty: ours), stdout to `output` (or /dev/null),
// and measures it from fork to reaping; wait4 gives the child's own CPU time
// and peak resident size.
inline Run runChild(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                    const std::filesystem::path& output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string out = output.empty() ? "/dev/null" : output.string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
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
  run.cpuSeconds = cpuSecondsOf(usage);
  run.maxRssKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A new directory kinetor-<name>-bench-XXXXXX under TMPDIR (else /tmp), which
// picks the file system measured: a tmpfs makes flushing free. Nothing, with
// the error said, when it cannot be made.
inline std::optional<std::filesystem::path> makeScratchDirectory(std::string_view name) {
  const char* tmp = ::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kinetor-" + std::string(name) + "-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return std::nullopt;
  }
  return std::filesystem::path(pattern);
}

// The WALK example, script and screens, as the build made it.
inline void copyWalkExample(const std::filesystem::path& directory) {
  const std::filesystem::path examples = std::filesystem::path(KINETOR_BINARY).parent_path() / "examples";
  for (const char* name : {"WALK.KXS", "WALK1.SCI", "WALK2.SCI"}) {
    std::filesystem::copy_file(examples / name, directory / name);
  }
}

}  // namespace kinetor::bench
