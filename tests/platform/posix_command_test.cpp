#include "platform/posix/posix_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/posix/posix_dos.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedWorkingDirectory;
using test::TempDir;

// Sets an environment variable for a scope; the old value comes back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

fs::path writeScript(const TempDir& dir, std::string_view name, std::string_view body) {
  const fs::path path = dir.write(name, body);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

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

// Fake interactive shells, named as the real ones so the right hook is set:
// each moves to $TARGET the way its kind would report it, and records PS1.
struct ShellCase {
  const char* kind;
  const char* body;
  bool followed;
  const char* prompt;
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.kind; }

class InteractiveShellTest : public testing::TestWithParam<ShellCase> {};

TEST_P(InteractiveShellTest, ReportsTheDirectoryItWasLeftIn) {
  const ShellCase& c = GetParam();
  TempDir bin;
  TempDir work;
  const fs::path shell = writeScript(bin, c.kind, std::string("#!/bin/sh\n") +
                                                      "printf '%s' \"$PS1\" >\"$(dirname \"$0\")/ps1\"\n" +
                                                      "cd \"$TARGET\" || exit 1\n" + c.body);
  // A directory name no shell text must ever see as syntax.
  const fs::path target = work.makeDirectory("$(touch pwned) `x`;'q'\nend");
  const ScopedWorkingDirectory inWork(work.path());
  const ScopedVariable shellVariable("SHELL", shell.string());
  const ScopedVariable targetVariable("TARGET", target.string());
  const ScopedVariable env("ENV", std::nullopt);
  const ScopedVariable promptCommand("PROMPT_COMMAND", std::nullopt);

  ASSERT_EQ(runHostCommand("COMMAND.COM", nullptr), 0);
  EXPECT_EQ(TempDir::read(bin / "ps1"), c.prompt);
  EXPECT_EQ(fs::current_path() == fs::canonical(target), c.followed) << fs::current_path();
  EXPECT_FALSE(fs::exists(work / "pwned"));
  EXPECT_FALSE(fs::exists(target / "pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InteractiveShellTest,
    testing::Values(
        // bash runs PROMPT_COMMAND before each prompt.
        ShellCase{"bash", "eval \"$PROMPT_COMMAND\"\n", true, "[KINETOR] $PWD> "},
        // An interactive sh sources $ENV at start; its EXIT trap reports.
        ShellCase{"sh", "cd / && . \"$ENV\" && cd \"$TARGET\" && exit 0\n", true, "[KINETOR] $PWD> "},
        ShellCase{"dash", ". \"$ENV\"\nexit 3\n", true, "[KINETOR] $PWD> "},
        // zsh takes neither hook: our directory stays.
        ShellCase{"zsh", "eval \"$PROMPT_COMMAND\"\n[ -n \"$ENV\" ] && . \"$ENV\"\nexit 0\n", false,
                  "[KINETOR] %/> "}),
    [](const testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.kind); });

// The private report file and its directory go with the shell.
TEST(RunHostCommand, InteractiveShellLeavesNothingBehind) {
  TempDir bin;
  TempDir tmp;
  const fs::path shell = writeScript(bin, "bash", "#!/bin/sh\neval \"$PROMPT_COMMAND\"\n");
  const ScopedVariable shellVariable("SHELL", shell.string());
  const ScopedVariable tmpdir("TMPDIR", tmp.path().string());
  const ScopedVariable promptCommand("PROMPT_COMMAND", std::nullopt);
  ASSERT_EQ(runHostCommand("command.com", nullptr), 0);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace kinetor::platform
