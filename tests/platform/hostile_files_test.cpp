// Directories the POSIX services cannot, or must not, walk into: unreadable
// ones, closed ones and link loops. Each fails quietly (no critical error,
// which would show as a disk error) and leaves the way back open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix/host_fd.h"
#include "platform/posix/posix_dos.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::runInChild;
using test::TempDir;

constexpr uid_t kNobody = 65534;

int listedCount(dos::DosServices& dos) {
  dos::FoundEntry entry;
  int count = 0;
  for (int r = dos.findFirstEntry("*.*", 0x10, entry); r == 0; r = dos.findNextEntry(entry)) ++count;
  return count;
}

// Root reads every directory whatever its mode; the checks run in a child
// that has become an ordinary user. Each check is one bit of the child's
// exit status, so a failure names the check.
TEST(HostileDirectories, UnreadableClosedAndLoopingDirectoriesFailQuietly) {
  TempDir dir;
  dir.write("locked/inner.kxs", "inner");
  dir.write("closed/inner.kxs", "inner");
  fs::create_symlink("loop", dir / "loop");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0311), 0);  // enter, but not read
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0000), 0);

  const auto outcome = runInChild(
      [&] {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 255;
        if (::chdir(dir.path().c_str()) != 0) return 254;
        PosixDos dos;
        int criticalErrors = 0;
        const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t) { ++criticalErrors; });
        int failed = 0;
        const auto check = [&failed](int bit, bool ok) {
          if (!ok) failed |= 1 << bit;
        };
        check(0, listedCount(dos) == 4);  // ., .., CLOSED, LOCKED; the loop is no entry
        check(1, dos.changeDirectory("CLOSED") == -1);
        check(2, dos.changeDirectory("LOOP") == -1);
        check(3, !dos.openFile("LOOP", dos::OpenMode::ReadWriteBinary));
        check(4, dos.changeDirectory("LOCKED") == 0);
        check(5, listedCount(dos) == 2);  // the way back, "." and "..", and nothing else
        check(6, dos.getCurrentDirectory().value_or("").ends_with("\\LOCKED"));
        check(1, dos.changeDirectory("..") == 0 && listedCount(dos) == 4);
        check(7, criticalErrors == 0);
        return failed;
      },
      10s);
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
  ASSERT_LT(outcome.code, 254) << "could not become an ordinary user";
  EXPECT_EQ(outcome.code, 0) << "failed checks (bits): listing 0, closed or back 1, loop 2-3, locked 4-6, "
                                "critical error 7";
}

// A compile killed between naming its new file and renaming it leaves the
// name; the next replacement of the same file clears what no running
// process holds, with one look, and nothing else. Names of its own, which a
// replacement takes only while another holds the shared one, are looked for
// then.
TEST(AbandonedTemporaries, NextCommitOfTheTargetClearsThem) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string shared = ".ANIM.KX.kinetor";
  const std::string abandonedOwn = ".ANIM.KX.kinetor-" + std::to_string(dead) + "-1-1";
  const std::string kept[] = {
      ".ANIM.KX.kinetor-" + std::to_string(::getpid()) + "-1-1",  // this process's own
      ".ANIM.KX.kinetor-1-1-1",                                   // a process still running
      ".OTHER.KX.kinetor",                                        // another file's
      ".OTHER.KX.kinetor-" + std::to_string(dead) + "-1-1",
      ".ANIM.KX.kinetor-x",                                       // not a temporary of ours
  };
  for (const bool sharedHeld : {false, true}) {
    SCOPED_TRACE(sharedHeld ? "the shared name held by a running replacement" : "the shared name abandoned");
    TempDir dir;
    test::ScopedWorkingDirectory cwd(dir.path());
    dir.write("ANIM.KX", "old");
    dir.write(shared, "half");
    dir.write(abandonedOwn, "half");
    for (const auto& name : kept) dir.write(name, "keep");
    fs::create_directory(dir / (".ANIM.KX.kinetor-" + std::to_string(dead) + "-2-2"));
    HostFd holder(::open((dir / shared).c_str(), O_RDONLY | O_CLOEXEC));
    if (sharedHeld) {
      ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    }

    PosixDos dos;
    auto file = dos.createReplacement("ANIM.KX");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("new", 3, 1), 1u);
    ASSERT_EQ(file->commit(), 0);
    EXPECT_EQ(TempDir::read(dir / "ANIM.KX"), "new");
    EXPECT_EQ(fs::exists(dir / shared), sharedHeld);
    EXPECT_EQ(fs::exists(dir / abandonedOwn), !sharedHeld) << "looked for only when the shared name is taken";
    for (const auto& name : kept) EXPECT_EQ(TempDir::read(dir / name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(dir / (".ANIM.KX.kinetor-" + std::to_string(dead) + "-2-2")));
  }
}

}  // namespace
}  // namespace kinetor::platform
