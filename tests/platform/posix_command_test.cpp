#include "platform/posix/posix_command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/posix_dos.h"
#include "support/host_environment.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;
using test::ScopedWorkingDirectory;
using test::TempDir;
using test::writeScript;

// A program that writes how many arguments it got and the first one.
struct Recorder {
  TempDir dir;
  fs::path script = writeScript(dir, "bin/rec", "#!/bin/sh\nprintf '%s:%s' \"$#\" \"$1\" >\"$0.out\"\n");
  std::string command() const { return shellQuote(script.string()); }
  std::string recorded() const { return TempDir::read(script.string() + ".out"); }
};

// Every name reaches the program as the one argument it is, and runs nothing.
TEST(RunHostCommand, FileNameIsOneArgumentWhateverItHolds) {
  Recorder recorder;
  TempDir work;
  const ScopedWorkingDirectory inWork(work.path());
  const char* names[] = {"walk.kxs",       "$(touch pwned)", "`touch pwned`", "a;touch pwned",
                         "it's here",      "\"q\" 'r'",      "line\ntouch pwned", "a|touch pwned&",
                         "$HOME ${PATH}",  "\\",             "*",              "> pwned"};
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(runHostCommand(recorder.command(), &name), 0);
    EXPECT_EQ(recorder.recorded(), "1:" + name);
    EXPECT_FALSE(fs::exists(work / "pwned"));
  }
}

// The configured command is the user's: the shell reads it as written.
TEST(RunHostCommand, CommandIsShellText) {
  Recorder recorder;
  const ScopedVariable editor("KINETOR_TEST_EDITOR", recorder.script.string());
  const std::string name = "walk.kxs";
  ASSERT_EQ(runHostCommand("${VISUAL_UNSET_HERE:-$KINETOR_TEST_EDITOR}", &name), 0);
  EXPECT_EQ(recorder.recorded(), "1:walk.kxs");
  ASSERT_EQ(runHostCommand(recorder.command() + " ", nullptr), 0);
  EXPECT_EQ(recorder.recorded(), "0:");
}

// The DOS name of a script reaches the editor as its host name, so it opens
// walk.kxs rather than creating WALK.KXS; a host name full of shell syntax
// runs nothing. The PROMPT set for children is in the child's environment.
TEST(PosixDosRunCommand, PassesTheHostNameAndThePrompt) {
  TempDir work;
  work.write("walk.kxs", "W\r\n");
  work.write("$(touch pwned);`x`.kxs", "X\r\n");
  const fs::path script = writeScript(
      work, "rec", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$PROMPT\" >\"$(dirname \"$0\")/out\"\n");
  const ScopedWorkingDirectory inWork(work.path());
  const ScopedVariable prompt("PROMPT", std::nullopt);
  PosixDos dos;
  ASSERT_EQ(dos.setEnvironmentVariable("PROMPT=[KINETOR] $p$g"), 0);

  ASSERT_EQ(dos.runCommand(shellQuote(script.string()), "WALK.KXS"), 0);
  EXPECT_EQ(TempDir::read(work / "out"), "walk.kxs|[KINETOR] $p$g");
  EXPECT_FALSE(fs::exists(work / "WALK.KXS"));

  std::string alias;
  dos::FoundEntry entry;
  for (int more = dos.findFirstEntry("*.KXS", 0, entry); more == 0; more = dos.findNextEntry(entry)) {
    if (std::string_view(entry.name) != "WALK.KXS") alias = entry.name;
  }
  ASSERT_FALSE(alias.empty());
  ASSERT_EQ(dos.runCommand(shellQuote(script.string()), alias), 0);
  EXPECT_EQ(TempDir::read(work / "out"), "$(touch pwned);`x`.kxs|[KINETOR] $p$g");
  EXPECT_FALSE(fs::exists(work / "pwned"));
  EXPECT_FALSE(fs::exists(work / "x"));
}

TEST(PosixDosRunCommand, LineOver123CharactersRunsNothing) {
  Recorder recorder;
  PosixDos dos;
  const std::string padded = recorder.command() + std::string(123 - recorder.command().size(), ' ');
  EXPECT_EQ(dos.runCommand(padded), 0);
  EXPECT_EQ(recorder.recorded(), "0:");
  fs::remove(recorder.script.string() + ".out");
  EXPECT_EQ(dos.runCommand(padded + " "), -1);
  EXPECT_EQ(recorder.recorded(), "");
}

// Ctrl-C at the terminal goes to the child's process group, ours included:
// we ignore it while the child runs; the child keeps the default and dies.
TEST(RunHostCommand, InterruptsAreTheChildsWhileItRuns) {
  TempDir work;
  const fs::path mark = work / "survived";
  const std::string line = "kill -INT $PPID; kill -QUIT $PPID; kill -INT $$; touch " + shellQuote(mark.string());
  ASSERT_EQ(runHostCommand(line, nullptr), 0);
  EXPECT_FALSE(fs::exists(mark));
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace kinetor::platform
