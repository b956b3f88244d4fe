// Runs a batch command in-process with its output streams in memory, so a
// test reads what it printed and its exit status.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace kinetor::test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A stream into memory, read once it is closed.
class Capture {
 public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    if (file_) std::fclose(file_);
    std::free(data_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() const { return file_; }
  std::string take() {
    std::fclose(file_);
    file_ = nullptr;
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

using Command = int (*)(std::span<char* const>, std::FILE*, std::FILE*);

inline Result run(Command command, std::vector<std::string> args) {
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  Capture out, err;
  Result result;
  result.status = command(pointers, out.file(), err.file());
  result.out = out.take();
  result.err = err.take();
  return result;
}

}  // namespace kinetor::test
