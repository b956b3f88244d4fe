// Runs a program (the real binary, mostly) to its end from a test, in a
// directory, with its standard output and error caught in files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kinetor::test {

struct ProgramRun {
  bool exited = false;  // it ended by exit, with `status`
  int status = -1;      // -1 when it did not exit (a signal, no child)
  std::string out;
  std::string err;
};

// argv[0] is the program's path. `inChild`, when given, runs in the child
// just before exec, its streams and directory already set (the place for an
// environment or a limit); false ends the child with status 126.
ProgramRun runProgram(std::vector<std::string> argv, const std::filesystem::path& directory,
                      const std::function<bool()>& inChild = {});

}  // namespace kinetor::test
