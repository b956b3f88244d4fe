// The batch commands under an address-space limit (ulimit -v) too small for
// them: NOT ENOUGH MEMORY (1) or one clear line and status 1, never an abort
// nor a hang (the test's timeout would end it).
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/kx_fixture.h"
#include "support/program_run.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;

// The binary with the arguments under a limit of `kilobytes`, in `dir`.
ProgramRun runLimited(const fs::path& dir, const std::vector<std::string>& args, long kilobytes) {
  std::vector<std::string> argv = {KINETOR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(std::move(argv), dir, [kilobytes] {
    const rlimit limit{static_cast<rlim_t>(kilobytes) * 1024, static_cast<rlim_t>(kilobytes) * 1024};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  });
}

struct Case {
  std::vector<std::string> args;
  std::string message;  // what a run short of memory says
  std::string orSays = "\x01";  // another line it may say instead: none by default
};

TEST(OutOfMemory, EveryLimitEndsInTheCommandsOwnMessageOrAWholeRun) {
#ifdef KINETOR_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit here";
#endif
  TempDir dir;
  dir.write("WALK.KX", KxFixture{}.bytes());
  dir.write("P.SCI", screenFileBytes(KxFixture{}.palette, 1));
  dir.write("A.KXS", "T\nLARGE\nP\n.\n1\n.\n");
  ASSERT_EQ(runLimited(dir.path(), {"export", "WALK.KX", "."}, 512 * 1024).status, 0) << "the PNG to import";
  const Case cases[] = {
      {{"compile", "A.KXS"}, "A.KXS: error: NOT ENOUGH MEMORY"},
      {{"info", "--json", "WALK.KX"}, "not enough memory"},
      {{"export", "WALK.KX", "out"}, "memory"},
      {{"export", "--gif", "WALK.KX", "out"}, "memory"},
      {{"export", "--frames", "WALK.KX", "out"}, "memory"},
      {{"import", "-o", "NEW.SCI", "WALK-01.png"}, "memory"},
      // The loader may find no room for the library either.
      {{"play", "--frame", "1", "WALK.KX"}, "kinetor play: not enough memory", "cannot load the chafa library"},
  };
  for (const Case& c : cases) {
    // The smallest limit it runs in, to 16 KiB, then every 8 KiB below it.
    long low = 1024;
    long high = 512 * 1024;
    ASSERT_EQ(runLimited(dir.path(), c.args, high).status, 0) << c.args[0];
    while (high - low > 16) {
      const long middle = (low + high) / 2;
      (runLimited(dir.path(), c.args, middle).status == 0 ? high : low) = middle;
    }
    int reported = 0;
    for (long limit = high - 8; limit > high - 8 * 48; limit -= 8) {
      const ProgramRun outcome = runLimited(dir.path(), c.args, limit);
      ASSERT_TRUE(outcome.exited) << c.args[0] << " at " << limit << " KiB: " << outcome.err;
      if (outcome.status == 127) continue;  // the dynamic loader gave up before main
      if (outcome.status == 0) continue;    // malloc found room after all
      EXPECT_EQ(outcome.status, 1) << c.args[0] << " at " << limit << " KiB: " << outcome.err;
      const bool said = outcome.err.find(c.message) != std::string::npos ||
                        outcome.err.find(c.orSays) != std::string::npos ||
                        outcome.err == "kinetor: not enough memory to start\n";
      EXPECT_TRUE(said) << c.args[0] << " at " << limit << " KiB: " << outcome.err;
      ++reported;
    }
    EXPECT_GT(reported, 0) << c.args[0] << ": no limit met the command itself short of memory";
    fs::remove_all(dir / "out");
  }
}

}  // namespace
}  // namespace kinetor::test
