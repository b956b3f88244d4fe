// The test double must behave as the DOS services do, or tests built on it
// prove nothing: search, drives, files, replacement, faults, commands.
#include "support/fake_dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dos_contract.h"

namespace kinetor::dos {
namespace {

using Op = FakeDos::Operation;

// The contract's world: C:\WORK, made for the test, as the current directory.
class FakeDosWorld {
 public:
  // Relative names given to dos() resolve in the current directory, while the helpers below build
  // full paths under kWork; making kWork current lets both reach the same entries.
  FakeDosWorld() {
    dos_.addDirectory(kWork);
    dos_.changeDirectory(kWork);
  }
  DosServices& dos() { return dos_; }
  void addFile(std::string_view name, std::string_view content) { dos_.addFile(path(name), std::string(content)); }
  void addDirectory(std::string_view name) { dos_.addDirectory(path(name)); }
  void makeReadOnly(std::string_view name) { dos_.setAttribute(path(name), kAttrArchive | kAttrReadOnly); }
  // Packs the moment as DOS directory entries do: time first, then date, with years counted from
  // 1980. Seconds are halved, so odd ones are lost: 13:45:31 gives 13<<11 | 45<<5 | 15 = 0x6DAF,
  // which reads back as 13:45:30.
  void setModified(std::string_view name, const contract::Moment& m) {
    dos_.setTimestamp(path(name), static_cast<std::uint16_t>((m.hour << 11) | (m.minute << 5) | (m.second / 2)),
                      static_cast<std::uint16_t>(((m.year - 1980) << 9) | (m.month << 5) | m.day));
  }
  std::optional<std::string> content(std::string_view name) { return dos_.fileContent(path(name)); }
  static constexpr bool kHostNamesAreDosNames = true;
  // An empty folder means kWork itself and bypasses path(), which would leave a trailing
  // backslash. Sorting makes the result independent of the double's own order.
  std::vector<std::string> hostNames(std::string_view folder = {}) {
    std::vector<std::string> names = dos_.directoryNames(folder.empty() ? std::string(kWork) : path(folder));
    std::sort(names.begin(), names.end());
    return names;
  }
  void removeDirectory(std::string_view name) { dos_.remove(path(name)); }
  int openFiles() { return dos_.openFileCount(); }

 private:
  static constexpr std::string_view kWork = "C:\\WORK";
  // Takes a name relative to kWork and accepts either slash: "SUB/A.KXS" becomes
  // C:\WORK\SUB\A.KXS.
  static std::string path(std::string_view name) {
    std::string result = std::string(kWork) + "\\" + std::string(name);
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
  }
  FakeDos dos_;
};

using namespace contract;  // the macro wants the bare name
// Runs the typed contract tests with FakeDosWorld as their world, so the members above must keep
// the names and signatures the suite uses.
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, DosContract, FakeDosWorld);

using contract::list;
using contract::Listed;

// Drops the attributes but keeps the order found, so the comparisons below check the search order
// as well.
std::vector<std::string> names(const std::vector<Listed>& listed) {
  std::vector<std::string> result;
  for (const auto& l : listed) result.push_back(l.name);
  return result;
}

TEST(FakeDosSearch, RootHasNoDotEntriesAndHiddenSystemAreLeftOut) {
  FakeDos dos;
  dos.addFile("walk.kxs", "x");
  dos.addFile("SECRET.KXS", "x", kAttrArchive | kAttrHidden);
  dos.addFile("IO.SYS", "x", kAttrSystem);
  dos.addDirectory("Sub");
  dos.addFile("RO.KXS", "x", kAttrArchive | kAttrReadOnly);
  dos.addFile("LABEL", "", kAttrVolume);
  // The default search admits directories but not hidden, system or volume entries. Read-only
  // never hides a file: RO.KXS is listed with 0x20 | 0x01 = 0x21.
  EXPECT_EQ(list(dos), (std::vector<Listed>{{"WALK.KXS", 0x20}, {"SUB", 0x10}, {"RO.KXS", 0x21}}));
  EXPECT_EQ(names(list(dos, "*.*", 0)), (std::vector<std::string>{"WALK.KXS", "RO.KXS"}));
  // 0x16 is directory 0x10, system 0x04 and hidden 0x02. The volume bit 0x08 is not in it, so
  // LABEL stays out even here.
  EXPECT_EQ(names(list(dos, "*.*", 0x16)),
            (std::vector<std::string>{"WALK.KXS", "SECRET.KXS", "IO.SYS", "SUB", "RO.KXS"}));
}

// The order of a search is the double's to choose, so tests can vary it.
TEST(FakeDosSearch, Orders) {
  FakeDos dos;
  for (const char* name : {"ZETA.KXS", "ALPHA.KXS", "README", "MID.TXT"}) dos.addFile(name, "");
  EXPECT_EQ(names(list(dos, "*.KXS")), (std::vector<std::string>{"ZETA.KXS", "ALPHA.KXS"})) << "insertion order";
  dos.setSearchOrder(FakeDos::SearchOrder::ByName);
  EXPECT_EQ(names(list(dos)), (std::vector<std::string>{"ALPHA.KXS", "MID.TXT", "README", "ZETA.KXS"}));
  dos.setSearchOrder(FakeDos::SearchOrder::ReverseInsertion);
  EXPECT_EQ(names(list(dos)), (std::vector<std::string>{"MID.TXT", "README", "ALPHA.KXS", "ZETA.KXS"}));
}

// The place in a search lives in the FoundEntry passed in, not in the double: moving first on to B
// leaves second at A.
TEST(FakeDosSearch, InterleavedSearchesKeepTheirOwnPlace) {
  FakeDos dos;
  dos.addFile("A", "");
  dos.addFile("B", "");
  FoundEntry first;
  FoundEntry second;
  ASSERT_EQ(dos.findFirstEntry("*.*", 0, first), 0);
  ASSERT_EQ(dos.findFirstEntry("*.*", 0, second), 0);
  ASSERT_EQ(dos.findNextEntry(first), 0);
  EXPECT_STREQ(first.name, "B");
  EXPECT_STREQ(second.name, "A");
  EXPECT_NE(dos.findNextEntry(first), 0);
}

TEST(FakeDosDrives, CurrentDirectoryPerDrive) {
  FakeDos dos;
  // Drives count from 0 for A:, so 2 is C:.
  EXPECT_EQ(dos.getCurrentDrive(), 2);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\");
  dos.addDirectory("C:\\Games");
  ASSERT_EQ(dos.changeDirectory("GAMES"), 0);
  // selectDrive returns the number of drives, not success or failure. Whether the change took
  // effect shows only in getCurrentDrive, hence the pairs of checks below.
  EXPECT_EQ(dos.selectDrive(0), 3);
  EXPECT_EQ(dos.getCurrentDrive(), 0);
  EXPECT_EQ(dos.getCurrentDirectory(), "A:\\");
  EXPECT_EQ(dos.selectDrive(7), 3) << "an invalid drive changes nothing";
  EXPECT_EQ(dos.getCurrentDrive(), 0);
  dos.setDriveCount(8);
  EXPECT_EQ(dos.selectDrive(7), 8);
  EXPECT_EQ(dos.getCurrentDrive(), 7);
  EXPECT_EQ(dos.selectDrive(2), 8);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\GAMES") << "each drive keeps its own";
}

// Where the real services still show the dot entries, the double lists nothing.
TEST(FakeDosDrives, RemovedCurrentDirectoryHasNoEntries) {
  FakeDos dos;
  // Adding the file also creates its parent GONE, which the next line can then enter. The removal
  // below succeeds although GONE is current and still holds a file.
  dos.addFile("C:\\GONE\\A.KXS", "x");
  ASSERT_EQ(dos.changeDirectory("GONE"), 0);
  ASSERT_TRUE(dos.remove("C:\\GONE"));
  EXPECT_TRUE(list(dos).empty());
  EXPECT_TRUE(dos.criticalErrors().empty());
}

TEST(FakeDosDrives, DriveWithoutMediumRaisesDiskErrors) {
  FakeDos dos;
  std::vector<std::uint16_t> statuses;
  // The returned guard must stay in a named variable, since the handler goes when it is destroyed.
  const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t status) { statuses.push_back(status); });
  dos.setNoMedium(0);
  // Selecting the drive succeeds and raises nothing. The three statuses expected below come from
  // the directory query, the search and the open, one from each.
  EXPECT_EQ(dos.selectDrive(0), 3);
  EXPECT_EQ(dos.getCurrentDirectory(), std::nullopt);
  FoundEntry entry;
  EXPECT_NE(dos.findFirstEntry("*.*", 0x10, entry), 0);
  EXPECT_FALSE(dos.openFile("X.KXS", OpenMode::CreateBinary));
  EXPECT_EQ(statuses, (std::vector<std::uint16_t>{0, 0, 0}));
  EXPECT_EQ(dos.changeDirectory("C:\\"), 0) << "another drive still answers";
}

TEST(FakeDosFiles, AHiddenFileOpens) {
  FakeDos dos;
  dos.addFile("F.KX", "old", kAttrArchive | kAttrHidden);
  // The file returned is a temporary that closes at the end of this statement, so the count below
  // is already back to 0.
  EXPECT_TRUE(dos.openFile("f.kx", OpenMode::ReadWriteBinary));
  EXPECT_EQ(dos.openFileCount(), 0);
}

// Each fault through one table: which call, what status reaches the
// handler, and that the call failed.
struct FaultCase {
  const char* label;
  Op operation;
  FakeDos::Fault fault;
  // It is called twice on the same FakeDos, with the fault and then without, so it must set up
  // what it needs on each call and leave no file open.
  std::function<bool(FakeDos&)> callFails;  // true when the faulted call reported failure
};

TEST(FakeDosFaults, InjectedCriticalErrorsReachTheHandlerAndFailTheCall) {
  // Returns false when the open itself fails, so a broken setup cannot pass for the expected
  // failure of use. The file closes on return.
  const auto withFile = [](FakeDos& dos, auto use) {
    auto file = dos.openFile("A.KX", OpenMode::ReadWriteText);
    return file && use(*file);
  };
  const FaultCase cases[] = {
      {"open", Op::Open, FakeDos::Fault::DiskError,
       [](FakeDos& dos) { return !dos.openFile("A.KX", OpenMode::ReadWriteBinary); }},
      {"read", Op::Read, FakeDos::Fault::DiskError,
       [&](FakeDos& dos) { return withFile(dos, [](DosFile& f) { char b; return f.readBlock(&b, 1, 1) == 0; }); }},
      {"read line", Op::ReadLine, FakeDos::Fault::DeviceError,
       [&](FakeDos& dos) { return withFile(dos, [](DosFile& f) { char b[9]; return !f.readLine(b, 9); }); }},
      {"write", Op::Write, FakeDos::Fault::DiskError,
       [&](FakeDos& dos) { return withFile(dos, [](DosFile& f) { return f.writeBlock("x", 1, 1) == 0; }); }},
      {"seek", Op::Seek, FakeDos::Fault::DiskError,
       [&](FakeDos& dos) { return withFile(dos, [](DosFile& f) { return f.seekFile(1) != 0; }); }},
      {"commit", Op::Commit, FakeDos::Fault::DiskError,
       [](FakeDos& dos) {
         // The write has to succeed first, so true means that commit itself failed. Until a commit
         // succeeds, A.KX keeps its old content.
         auto f = dos.createReplacement("A.KX");
         return f && f->writeBlock("new", 3, 1) == 1 && f->commit() != 0;
       }},
      {"replacement", Op::CreateReplacement, FakeDos::Fault::DiskError,
       [](FakeDos& dos) { return !dos.createReplacement("A.KX"); }},
      {"search", Op::Search, FakeDos::Fault::DiskError,
       [](FakeDos& dos) { FoundEntry e; return dos.findFirstEntry("*.*", 0x10, e) != 0; }},
      {"change directory", Op::ChangeDirectory, FakeDos::Fault::DeviceError,
       [](FakeDos& dos) { return dos.changeDirectory("\\") != 0; }},
      {"current directory", Op::CurrentDirectory, FakeDos::Fault::DiskError,
       [](FakeDos& dos) { return !dos.getCurrentDirectory(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDos dos;
    dos.addFile("A.KX", "old\n");
    std::vector<std::uint16_t> statuses;
    const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t status) { statuses.push_back(status); });
    dos.injectFault(c.operation, 1, c.fault);
    EXPECT_TRUE(c.callFails(dos));
    // Bit 15 of the status marks a character device; a disk fault on drive A gives plain 0.
    const std::uint16_t expected = c.fault == FakeDos::Fault::DeviceError ? 0x8000 : 0;
    EXPECT_EQ(statuses, std::vector<std::uint16_t>{expected});
    // This check must come before the second callFails: without the fault, the write and commit
    // cases really do change A.KX.
    EXPECT_EQ(dos.fileContent("A.KX"), "old\n") << "a failed call changes nothing";
    EXPECT_FALSE(c.callFails(dos)) << "the fault was one call only";
    EXPECT_EQ(dos.openFileCount(), 0);
  }
}

TEST(FakeDosFaults, NthCallAndPersistentFaults) {
  FakeDos dos;
  auto file = dos.openFile("A.KX", OpenMode::CreateBinary);
  ASSERT_TRUE(file);
  // The count starts at the injection, so a and b pass and c fails. The fault is then used up and
  // d passes, while callCount includes the failed call and gives 4.
  dos.injectFault(Op::Write, 3);
  EXPECT_EQ(file->writeBlock("a", 1, 1), 1u);
  EXPECT_EQ(file->writeBlock("b", 1, 1), 1u);
  EXPECT_EQ(file->writeBlock("c", 1, 1), 0u);
  EXPECT_EQ(file->writeBlock("d", 1, 1), 1u);
  EXPECT_EQ(dos.callCount(Op::Write), 4);
  // Counting starts afresh here: e is the first write and passes, f is the second and fails. The
  // last argument makes the fault persist, so g fails too, until clearFaults. With c that makes
  // three critical errors.
  dos.injectFault(Op::Write, 2, FakeDos::Fault::DiskError, true);
  EXPECT_EQ(file->writeBlock("e", 1, 1), 1u);
  EXPECT_EQ(file->writeBlock("f", 1, 1), 0u);
  EXPECT_EQ(file->writeBlock("g", 1, 1), 0u);
  dos.clearFaults();
  EXPECT_EQ(file->writeBlock("h", 1, 1), 1u);
  EXPECT_EQ(dos.fileContent("A.KX"), "abdeh");
  EXPECT_EQ(dos.criticalErrors().size(), 3u);
}

// writeBlock returns whole blocks, not bytes. With 5 bytes free, "abc" leaves room for 2, so
// "defg" stores "de" yet counts as 0 blocks, and "h" finds no room at all.
TEST(FakeDosFaults, FullDiskGivesShortWritesWithoutCriticalError) {
  FakeDos dos;
  auto file = dos.openFile("A.KX", OpenMode::CreateBinary);
  ASSERT_TRUE(file);
  dos.setDiskSpace(5);
  EXPECT_EQ(file->writeBlock("abc", 3, 1), 1u);
  EXPECT_EQ(file->writeBlock("defg", 4, 1), 0u) << "only two bytes fit";
  EXPECT_EQ(file->writeBlock("h", 1, 1), 0u);
  EXPECT_EQ(dos.fileContent("A.KX"), "abcde");
  EXPECT_TRUE(dos.criticalErrors().empty());
}

TEST(FakeDosCommands, RunsAreRecordedWithTheEnvironment) {
  FakeDos dos;
  ASSERT_EQ(dos.setEnvironmentVariable("PROMPT=[KINETOR] $p$g"), 0);
  EXPECT_EQ(dos.setEnvironmentVariable("NOEQUALS"), -1);
  EXPECT_EQ(dos.setEnvironmentVariable("=value"), -1);
  // The hook stands in for the program run: it receives the double, the command line and the file
  // argument, and its return value becomes the result of runCommand.
  dos.setCommandHook([](FakeDos& d, std::string_view, std::string_view file) {
    d.addFile(file, "written by the editor");
    return 0;
  });
  EXPECT_EQ(dos.runCommand("TED", "NEW.KXS"), 0);
  EXPECT_EQ(dos.fileContent("NEW.KXS"), "written by the editor");

  // The limit of 123 characters covers the command, the joining blank and the file argument. "ABC"
  // makes 124 and is refused, as is a bare command of 124.
  const std::string line120(120, 'a');
  EXPECT_EQ(dos.runCommand(line120, "AB"), 0) << "120 + blank + 2 = 123 characters";
  EXPECT_EQ(dos.runCommand(line120, "ABC"), -1);
  EXPECT_EQ(dos.runCommand(std::string(124, 'b')), -1);
  dos.setCommandProcessor(false);
  EXPECT_EQ(dos.runCommand("LIST"), -1);

  // Refused runs are recorded too: TED, the two with line120, the 124 b's and LIST make five.
  // Index 2 is therefore the refused run with "ABC".
  ASSERT_EQ(dos.commandRuns().size(), 5u);
  const auto& first = dos.commandRuns()[0];
  EXPECT_EQ(first.line, "TED");
  EXPECT_EQ(first.fileArgument, "NEW.KXS");
  EXPECT_EQ(first.environment.at("PROMPT"), "[KINETOR] $p$g");
  EXPECT_EQ(dos.commandRuns()[2].result, -1);
  // PROMPT was the one variable accepted, so an empty environment after its removal also shows
  // that the two malformed settings above left nothing behind.
  ASSERT_EQ(dos.setEnvironmentVariable("PROMPT="), 0);
  EXPECT_TRUE(dos.environment().empty()) << "an empty value removes the variable";
}

}  // namespace
}  // namespace kinetor::dos
