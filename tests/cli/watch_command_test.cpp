// `kinetor watch` as an author meets it: the real binary watching a copy of
// the WALK example, its output going into a pipe (here a file), while the
// test edits the script and its screen files the ways editors save them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace kinetor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The watch running in `directory`, its standard output and error in files
// there; ended with SIGTERM, as the user's Ctrl-C would end it.
class RunningWatch {
 public:
  RunningWatch(const fs::path& directory, std::vector<std::string> arguments) : directory_(directory) {
    arguments.insert(arguments.begin(), {KINETOR_BINARY, "watch"});
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      if (!std::freopen("watch.out", "w", stdout) || !std::freopen("watch.err", "w", stderr)) ::_exit(126);
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~RunningWatch() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  RunningWatch(const RunningWatch&) = delete;
  RunningWatch& operator=(const RunningWatch&) = delete;

  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    std::istringstream in(readFile(directory_ / "watch.out"));
    for (std::string line; std::getline(in, line);) all.push_back(line.substr(line.find(' ') + 1));  // less the time
    return all;
  }
  // Waits for the nth line of output (1-based) and gives it, empty at the timeout.
  std::string line(std::size_t n) const {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      const std::vector<std::string> all = lines();
      if (all.size() >= n) return all[n - 1];
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }

 private:
  fs::path directory_;
  pid_t pid_ = -1;
};

class Watch : public ::testing::Test {
 protected:
  Watch() {
    const fs::path examples = fs::path(KINETOR_BUILD_DIR) / "examples";
    for (const char* name : {"WALK.KXS", "WALK1.SCI", "WALK2.SCI"}) fs::copy_file(examples / name, dir / name);
    script = readFile(dir / "WALK.KXS");
  }

  // Saved in place, as most editors do.
  void save(const std::string& text) const { std::ofstream(dir / "WALK.KXS", std::ios::binary) << text; }
  // Saved as a new file renamed over the old one, as vim and many others do.
  void saveByRename(const std::string& text) const {
    std::ofstream(dir / ".WALK.KXS.swp", std::ios::binary) << text;
    fs::rename(dir / ".WALK.KXS.swp", dir / "WALK.KXS");
  }
  // A screen file written whole under another name and renamed into place,
  // so the watch, which may be looking at any moment, never sees it half made.
  void placeScreen(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / ".screen.tmp", std::ios::binary) << bytes;
    fs::rename(dir / ".screen.tmp", dir / name);
  }
  std::string replaced(const std::string& from, const std::string& to) const {
    std::string text = script;
    text.replace(text.find(from), from.size(), to);
    return text;
  }
  std::string kx() const { return readFile(dir / "WALK.KX"); }

  TempDir dir;
  std::string script;
};

TEST_F(Watch, EditsBreaksAndFixesTheScriptAndOnlySoundCompilesReplaceTheKxFile) {
  RunningWatch watch(dir.path(), {"WALK.KXS"});
  ASSERT_EQ(watch.line(1), "WALK.KXS: ok");
  const std::string first = kx();

  save(replaced("D50 E", "D20 E"));  // a sequence of another length
  ASSERT_EQ(watch.line(2), "WALK.KXS: ok");
  const std::string second = kx();
  EXPECT_NE(second, first);

  save(replaced("[ 1 2", "[ 1 99"));
  EXPECT_EQ(watch.line(3), "WALK.KXS:7:5: error: INVALID SEQUENCE: 99: frame beyond the limit of 8");
  // The diagnostic's note, as compile gives it, on a line of its own.
  EXPECT_EQ(watch.line(4).substr(0, 20), "WALK.KXS:7:5: note: ");
  EXPECT_EQ(kx(), second) << "a failed compile replaced the KX file";

  saveByRename(script);
  ASSERT_EQ(watch.line(5), "WALK.KXS: ok");
  EXPECT_EQ(kx(), first);
  EXPECT_EQ(watch.lines().size(), 5u) << "a compile with nothing changed, or one of its own KX file";
}

TEST_F(Watch, AScreenFileAddedIsWatchedAndADeletedScriptIsWaitedFor) {
  RunningWatch watch(dir.path(), {"WALK.KXS"});
  ASSERT_EQ(watch.line(1), "WALK.KXS: ok");

  save(replaced("WALK2\n", "WALK2\nWALK3\n"));
  EXPECT_EQ(watch.line(2), "WALK.KXS:6:1: error: IMAGES READING ERROR: WALK3.SCI: missing");
  placeScreen("WALK3.SCI", readFile(dir / "WALK1.SCI"));
  ASSERT_EQ(watch.line(3), "WALK.KXS: ok");
  const std::string withThree = kx();
  // The new screen file is an input now: its save is a change. (Past the
  // file system's clock tick, or the save has the first one's time.)
  std::this_thread::sleep_for(20ms);
  placeScreen("WALK3.SCI", readFile(dir / "WALK2.SCI"));
  ASSERT_EQ(watch.line(4), "WALK.KXS: ok");
  EXPECT_NE(kx(), withThree);
  // A screen file the script does not name is not.
  placeScreen("OTHER.SCI", readFile(dir / "WALK1.SCI"));

  const std::string withThreeSaved = kx();
  fs::remove(dir / "WALK.KXS");
  EXPECT_EQ(watch.line(5), "WALK.KXS: the script is missing; waiting for it");
  EXPECT_EQ(kx(), withThreeSaved);
  save(script);
  EXPECT_EQ(watch.line(6), "WALK.KXS: ok");
  EXPECT_EQ(watch.lines().size(), 6u);
}

TEST_F(Watch, RefusesWhatItCannotWatch) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {{}, 64, "no script to watch"},
      {{"WALK.KX"}, 64, "is not a script"},
      {{"-o", "X.KX", "WALK.KXS"}, 64, "-o"},
      {{"NOWHERE/WALK.KXS"}, 1, "NOWHERE"},
  };
  for (const Case& c : cases) {
    std::string command = "cd '" + dir.path().string() + "' && '" KINETOR_BINARY "' watch";
    for (const std::string& argument : c.arguments) command += " '" + argument + "'";
    command += " >/dev/null 2>err";
    SCOPED_TRACE(command);
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(readFile(dir / "err").find(c.said), std::string::npos) << readFile(dir / "err");
  }
}

}  // namespace
}  // namespace kinetor::test
