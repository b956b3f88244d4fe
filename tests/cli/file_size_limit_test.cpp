// A file-size limit (ulimit -f) met while writing a KX file: the compile
// reports its write error instead of dying by SIGXFSZ.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

TEST(FileSizeLimit, KxWriteGivesWritingErrorAndKeepsTheOldFile) {
  test::TempDir dir;
  dir.write("P.SCI", std::string(64778, '\x11'));  // one screen: a KX of some 64 kB
  dir.write("A.KXS", "T\nLARGE\nP\n.\n1\n.\n");
  dir.write("A.KX", "old content");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{16384, 16384};
    const int null = ::open("/dev/null", O_WRONLY);
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::chdir(dir.path().c_str()) != 0 || null < 0 || err < 0) ::_exit(126);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execl(KINETOR_BINARY, KINETOR_BINARY, "compile", "A.KXS", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);  // KX WRITING ERROR
  EXPECT_EQ(test::TempDir::read(dir / "A.KX"), "old content");
  // The system's reason, not a guess at a full disk.
  const std::string said = test::TempDir::read(dir / "err");
  EXPECT_NE(said.find(": file too large"), std::string::npos) << said;
  EXPECT_EQ(said.find("disk full"), std::string::npos) << said;
}

}  // namespace
}  // namespace kinetor::cli
