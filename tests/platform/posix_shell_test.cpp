#include "platform/posix/posix_shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/posix/posix_command.h"
#include "support/host_environment.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;
using test::ScopedWorkingDirectory;
using test::TempDir;
using test::writeScript;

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
