/*
 * Forks, points the child's standard output and error at two files in a temporary directory, then
 * executes the program in the given directory. The parent blocks in waitpid, with no time limit,
 * and reads both files back afterwards.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace kinetor::test {

ProgramRun runProgram(std::vector<std::string> argv, const std::filesystem::path& directory,
                      const std::function<bool()>& inChild) {
  TempDir capture;
  const std::filesystem::path out = capture / "stdout";
  const std::filesystem::path err = capture / "stderr";
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The steps stop at the first failure, with inChild called last. _exit ends the child without
    // running the test process's exit handlers or flushing its copied stdio buffers.
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(directory.c_str()) != 0 ||
        (inChild && !inChild())) {
      ::_exit(126);
    }
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  ProgramRun run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exited = true;
    run.status = WEXITSTATUS(status);
  }
  run.out = TempDir::read(out);
  run.err = TempDir::read(err);
  return run;
}

}  // namespace kinetor::test
