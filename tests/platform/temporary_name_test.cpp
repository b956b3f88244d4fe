// The hidden name a replacement is written under, for the longest target
// name a directory holds: the file system itself says whether it fits.
#include "platform/posix/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <string>

#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

TEST(TemporaryName, ALongestTargetNameWithTheLargestNumbersStillMakesAFile) {
  test::TempDir dir;
  const std::string target(NAME_MAX, 'w');
  const std::string name =
      temporaryNameFor(target, std::numeric_limits<pid_t>::max(), std::numeric_limits<unsigned>::max(), 999999);
  EXPECT_EQ(name.front(), '.');
  EXPECT_EQ(name.substr(1, 200), target.substr(0, 200));
  EXPECT_NE(name.find("2147483647-4294967295-999999"), std::string::npos) << name;
  const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << name.size() << " bytes: " << std::strerror(errno);
  if (fd >= 0) ::close(fd);
  // Each call names another file.
  EXPECT_NE(temporaryNameFor(target), temporaryNameFor(target));
}

}  // namespace
}  // namespace kinetor::platform
