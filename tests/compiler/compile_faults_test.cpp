// The compiler on the real POSIX services, fed what a user's disk can hold:
// scripts and screen files that are not files, text that is not a script,
// huge scripts, names no DOS program ever saw, and a disk that fills up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/kx_writer.h"
#include "compiler_fixtures.h"
#include "platform/posix/posix_dos.h"
#include "support/child_process.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace kinetor::compiler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::runInChild;
using test::ScopedWorkingDirectory;
using test::SmallDisk;
using test::TempDir;
using testing::newState;
using testing::screenFile;

constexpr char kOneScreenScript[] = "One screen\nLARGE\nWALK1\n.\n1 E\n.\n";
constexpr char kOldKx[] = "the work of yesterday";

// Every host name in the directory with its content ("<dir>" for a
// directory, "-> target" for a link), so a test sees a file that appeared,
// vanished or changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> result;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      result[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      result[name] = "<dir>";
    } else if (entry.is_regular_file()) {
      result[name] = TempDir::read(entry.path());
    } else {
      result[name] = "<special>";
    }
  }
  return result;
}

// What a hostile entry is made of; each one is put where a regular file is
// expected.
struct HostileKind {
  const char* name;
  std::function<void(const fs::path&)> make;
};

const HostileKind kHostileKinds[] = {
    {"Dir", [](const fs::path& p) { fs::create_directory(p); }},
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"Device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    {"Dangling", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    {"Loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
    {"DirLink", [](const fs::path& p) { fs::create_directory_symlink("/", p); }},
};

class CompileOnDisk : public ::testing::Test {
 protected:
  CompileOnDisk() : cwd_(dir_.path()) {}

  // The compile runs in a child: a read that waits on a FIFO fails the test
  // by the timeout instead of hanging it. A critical error on the way shows
  // as 100 added to the result: none of these faults is a device failure.
  std::optional<int> compileInChild(const std::string& script) {
    const auto outcome = runInChild(
        [&] {
          auto state = newState();
          const int result = compileScript(*state, dos_, script);
          return result + (criticalErrors_ ? 100 : 0);
        },
        10s);
    if (outcome.timedOut) ADD_FAILURE() << "compiling " << script << " hangs";
    if (!outcome.exited) return std::nullopt;
    return outcome.code;
  }

  TempDir dir_;
  ScopedWorkingDirectory cwd_;
  platform::PosixDos dos_;
  int criticalErrors_ = 0;
  dos::CriticalErrorGuard handler_ =
      dos_.installCriticalErrorHandler([this](std::uint8_t, std::uint16_t) { ++criticalErrors_; });
};

TEST_F(CompileOnDisk, ScriptThatIsNoFileIsNotFound) {
  for (const auto& kind : kHostileKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path script = dir_ / (std::string(kind.name) + ".kxs");
    kind.make(script);
    std::string dosName = std::string(kind.name) + ".KXS";
    std::transform(dosName.begin(), dosName.end(), dosName.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto before = snapshot(dir_.path());
    EXPECT_EQ(compileInChild(dosName), FileNotFound);
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
}

TEST_F(CompileOnDisk, ScreenFileThatIsNoFileIsAnImageReadError) {
  for (const auto& kind : kHostileKinds) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    dir.write("one.kxs", kOneScreenScript);
    dir.write("one.kx", kOldKx);
    kind.make(dir / "walk1.sci");
    const auto before = snapshot(dir.path());
    EXPECT_EQ(compileInChild("ONE.KXS"), ImageReadError);
    EXPECT_EQ(snapshot(dir.path()), before) << "the old KX file changed or a file was left";
  }
}

TEST_F(CompileOnDisk, TextThatIsNoScriptWritesNothing) {
  std::string binary(64 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : binary) c = static_cast<char>(random());
  binary[0] = 'T';  // not a comment: the title is taken, the format line is not a keyword
  struct Case {
    const char* name;
    std::string text;
    MessageCode expected;
  };
  const Case cases[] = {
      {"binary bytes", binary, InvalidFormat},
      {"no line feed, short", "One screen LARGE WALK1 . E .", InvalidFormat},
      {"no line feed, pieces of 254", std::string(100000, 'A'), InvalidFormat},
      {"zero bytes only", std::string(5000, '\0'), InvalidFormat},
      {"comments only, no line feed at the end", std::string(10000, '>'), InvalidTitle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("text.kxs", c.text);
    dir_.write("text.kx", kOldKx);
    const auto before = snapshot(dir_.path());
    EXPECT_EQ(compileInChild("TEXT.KXS"), c.expected);
    EXPECT_EQ(snapshot(dir_.path()), before);
  }
}

// 300 MB of comment lines, then a sound script: read line by line, the
// compile's peak memory stays that of one line.
TEST_F(CompileOnDisk, HugeScriptCompilesInConstantMemory) {
  constexpr long kMegabytes = 300;
  {
    std::ofstream out(dir_ / "huge.kxs", std::ios::binary);
    const std::string block = [] {
      std::string line = ">" + std::string(62, 'c') + "\n";
      std::string text;
      for (int i = 0; i < 16384; ++i) text += line;  // 1 MB
      return text;
    }();
    for (long i = 0; i < kMegabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << "Huge\nLARGE\n.\nE\n.\n";
  }
  const auto outcome = runInChild(
      [&] {
        const long before = test::residentKilobytes();
        auto state = newState();
        if (compileScript(*state, dos_, "HUGE.KXS") != NoMessage) return 1;
        const long grown = test::peakResidentKilobytes() - before;
        std::printf("peak resident memory grew by %ld kB\n", grown);
        std::fflush(stdout);
        return grown < 16 * 1024 ? 0 : 2;
      },
      60s);
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.code, 0) << (outcome.code == 2 ? "memory grew with the script" : "compile failed");
  EXPECT_EQ(fs::file_size(dir_ / "huge.kx"), kx::kxFileSize(0, 1)) << "named after the script's host file";
}

// Host names with blanks, quotes, shell syntax, a line feed, UTF-8 and
// bytes that are no UTF-8: scripts and screen files under them are listed
// under 8.3 aliases, and compiling by the aliases reads the right files and
// writes the KX file beside them, touching nothing else.
TEST_F(CompileOnDisk, HostileNamesCompileThroughTheirAliases) {
  const std::string names[] = {
      "it's a $HOME; `x` \"q\"", "new\nline", "caf\xc3\xa9", "bad\xff\xfe\x80", "sp ace", "a;rm -rf ~", "-dash",
  };
  std::uint8_t seed = 1;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    platform::PosixDos dos;
    const std::string screen = screenFile(seed++);
    dir.write(name + ".sci", screen);
    dir.write(name + ".kxs", "");
    // The aliases, as the listing shows them.
    std::string scriptAlias;
    std::string screenAlias;
    dos::FoundEntry entry;
    for (int r = dos.findFirstEntry("*.*", 0x10, entry); r == 0; r = dos.findNextEntry(entry)) {
      const std::string alias = entry.name;
      // Code page 437's letters (é as É) are DOS name characters too.
      for (const char c : alias) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x80 ||
                    (c > ' ' && c < 0x7F && std::string_view("\"*+,/:;<=>?[\\]|").find(c) == std::string_view::npos))
            << "alias " << alias;
      }
      if (alias.ends_with(".KXS")) scriptAlias = alias;
      if (alias.ends_with(".SCI")) screenAlias = alias;
    }
    ASSERT_FALSE(scriptAlias.empty());
    ASSERT_FALSE(screenAlias.empty());
    dir.write(name + ".kxs", "Named\nLARGE\n" + screenAlias.substr(0, screenAlias.size() - 4) + "\n.\n1 E\n.\n");
    const auto before = snapshot(dir.path());

    auto state = newState();
    ASSERT_EQ(compileScript(*state, dos, scriptAlias), NoMessage) << state->diagnostic.detail;
    auto after = snapshot(dir.path());
    std::vector<std::string> added;
    for (const auto& [host, content] : after) {
      if (!before.contains(host)) added.push_back(host);
    }
    ASSERT_EQ(added.size(), 1u) << "one KX file and nothing else";
    const std::string& kx = after[added.front()];
    EXPECT_EQ(kx.size(), kx::kxFileSize(1, 2));
    EXPECT_EQ(kx.substr(kx::kKxHeaderSize + kx::kPaletteSize, kx::kScreenSize), testing::pixelsOf(screen));
    for (const auto& [host, content] : before) EXPECT_EQ(after[host], content) << host;

    // Compiled again, the KX file is found under its alias and replaced.
    ASSERT_EQ(compileScript(*state, dos, scriptAlias), NoMessage);
    EXPECT_EQ(snapshot(dir.path()), after);
  }
}

// The host failing at each write of the KX file, and at the rename that puts
// it in place: code 3, the old KX file as it was, no temporary left. EIO is
// a device failure and reaches the critical-error handler; ENOSPC does not.
TEST_F(CompileOnDisk, HostFailureAtEveryWriteKeepsTheOldKx) {
  dir_.write("three.kxs", "Three\nSMALL\nS1\nS2\nS3\n.\n1 2 3 E\n.\n");
  for (int i = 1; i <= 3; ++i) dir_.write("s" + std::to_string(i) + ".sci", screenFile(static_cast<std::uint8_t>(i)));
  dir_.write("three.kx", kOldKx);
  const auto before = snapshot(dir_.path());
  struct Fault {
    platform::HostCall call;
    int error;
    bool critical;
  };
  int writes = 0;
  for (const Fault fault : {Fault{platform::HostCall::Write, EIO, true}, Fault{platform::HostCall::Write, ENOSPC, false},
                            Fault{platform::HostCall::Rename, EIO, true}}) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE((fault.call == platform::HostCall::Write ? "write " : "rename ") + std::to_string(nth) + ", errno " +
                   std::to_string(fault.error));
      platform::PosixDos dos;
      int criticalErrors = 0;
      const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t) { ++criticalErrors; });
      dos.injectHostError(fault.call, nth, fault.error);
      auto state = newState();
      const MessageCode result = compileScript(*state, dos, "THREE.KXS");
      if (result == NoMessage) {
        // Past the last call of that kind: the fault never came.
        ASSERT_GT(nth, 1);
        if (fault.call == platform::HostCall::Write) writes = nth - 1;
        dir_.write("three.kx", kOldKx);
        break;
      }
      EXPECT_EQ(result, OutputWriteError) << state->diagnostic.detail;
      EXPECT_EQ(snapshot(dir_.path()), before);
      EXPECT_EQ(criticalErrors > 0, fault.critical);
      ASSERT_LT(nth, 100);
    }
  }
  EXPECT_GE(writes, 5) << "head, palette and three screens at least";
}

// ---------------------------------------------------------------- a real full disk

// Fills the disk, then gives back `free` bytes (rounded down to whole pages
// by the file system).
void leaveFree(const fs::path& filler, std::size_t free) {
  {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  }
  const auto size = fs::file_size(filler);
  fs::resize_file(filler, size > free ? size - free : 0);
}

TEST(CompileOnFullDisk, OutputWriteErrorKeepsTheOldKxAndLeavesNothing) {
  TempDir dir;
  // Three screens: the KX file is 192 kB and more, written in five writes.
  const std::string script = "Full disk\nSMALL\nS1\nS2\nS3\n.\n1 2 3 E\n.\n";
  for (const std::size_t free : {std::size_t{0}, std::size_t{4096}, std::size_t{70000}, std::size_t{150000}}) {
    SCOPED_TRACE(std::to_string(free) + " bytes left");
    SmallDisk disk(dir / "disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs CAP_SYS_ADMIN)";
    ScopedWorkingDirectory cwd(dir / "disk");
    dir.write("disk/full.kxs", script);
    for (int i = 1; i <= 3; ++i) dir.write("disk/s" + std::to_string(i) + ".sci", screenFile(static_cast<std::uint8_t>(i)));
    dir.write("disk/full.kx", kOldKx);
    leaveFree(dir / "disk/filler", free);
    const auto before = snapshot(dir / "disk");

    platform::PosixDos dos;
    int criticalErrors = 0;
    const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t) { ++criticalErrors; });
    auto state = newState();
    EXPECT_EQ(compileScript(*state, dos, "FULL.KXS"), OutputWriteError) << state->diagnostic.detail;
    EXPECT_EQ(snapshot(dir / "disk"), before) << "the old KX file changed or a file was left";
    EXPECT_EQ(criticalErrors, 0) << "a full disk is no device failure";

    // Room made, the same compile succeeds.
    fs::remove(dir / "disk/filler");
    EXPECT_EQ(compileScript(*state, dos, "FULL.KXS"), NoMessage) << state->diagnostic.detail;
    EXPECT_EQ(fs::file_size(dir / "disk/full.kx"), kx::kxFileSize(3, 4));
  }
}

}  // namespace
}  // namespace kinetor::compiler
