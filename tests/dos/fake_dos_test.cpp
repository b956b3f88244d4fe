// The test double must behave as the DOS services do, or tests built on it
// prove nothing: search, drives, files, replacement, faults, commands.
#include "support/fake_dos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinetor::dos {
namespace {

using Op = FakeDos::Operation;

struct Listed {
  std::string name;
  std::uint8_t attribute;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> list(DosServices& dos, std::string_view pattern = "*.*", std::uint8_t mask = 0x10) {
  std::vector<Listed> result;
  FoundEntry entry;
  for (int r = dos.findFirstEntry(pattern, mask, entry); r == 0; r = dos.findNextEntry(entry)) {
    result.push_back({entry.name, entry.attribute});
  }
  return result;
}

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
  EXPECT_EQ(list(dos), (std::vector<Listed>{{"WALK.KXS", 0x20}, {"SUB", 0x10}, {"RO.KXS", 0x21}}));
  EXPECT_EQ(names(list(dos, "*.*", 0)), (std::vector<std::string>{"WALK.KXS", "RO.KXS"}));
  EXPECT_EQ(names(list(dos, "*.*", 0x16)),
            (std::vector<std::string>{"WALK.KXS", "SECRET.KXS", "IO.SYS", "SUB", "RO.KXS"}));
}

TEST(FakeDosSearch, SubdirectoryStartsWithDotEntries) {
  FakeDos dos;
  dos.addFile("C:\\SUB\\A.KXS", "x");
  ASSERT_EQ(dos.changeDirectory("sub"), 0);
  EXPECT_EQ(list(dos), (std::vector<Listed>{{".", 0x10}, {"..", 0x10}, {"A.KXS", 0x20}}));
  EXPECT_EQ(names(list(dos, "*.*", 0)), (std::vector<std::string>{"A.KXS"}));
}

TEST(FakeDosSearch, PatternsAndOrders) {
  FakeDos dos;
  for (const char* name : {"ZETA.KXS", "ALPHA.KXS", "README", "MID.TXT"}) dos.addFile(name, "");
  EXPECT_EQ(names(list(dos, "*.KXS")), (std::vector<std::string>{"ZETA.KXS", "ALPHA.KXS"}));
  EXPECT_EQ(names(list(dos, "*")), (std::vector<std::string>{"README"}));
  EXPECT_EQ(names(list(dos, "?ETA.*")), (std::vector<std::string>{"ZETA.KXS"}));
  EXPECT_TRUE(list(dos, "*.BAK").empty());
  dos.setSearchOrder(FakeDos::SearchOrder::ByName);
  EXPECT_EQ(names(list(dos)), (std::vector<std::string>{"ALPHA.KXS", "MID.TXT", "README", "ZETA.KXS"}));
  dos.setSearchOrder(FakeDos::SearchOrder::ReverseInsertion);
  EXPECT_EQ(names(list(dos)), (std::vector<std::string>{"MID.TXT", "README", "ALPHA.KXS", "ZETA.KXS"}));
}

TEST(FakeDosSearch, EntryCarriesSizeAndTimestamp) {
  FakeDos dos;
  dos.addFile("A.SCI", std::string(64778, 'p'));
  dos.setTimestamp("A.SCI", 0x1234, 0x5678);
  FoundEntry entry;
  ASSERT_EQ(dos.findFirstEntry("*.*", 0x10, entry), 0);
  EXPECT_EQ(entry.size, 64778u);
  EXPECT_EQ(entry.time, 0x1234);
  EXPECT_EQ(entry.date, 0x5678);
}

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

TEST(FakeDosDrives, CurrentDirectoryPerDriveAndBufferLimit) {
  FakeDos dos;
  EXPECT_EQ(dos.getCurrentDrive(), 2);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\");
  dos.addDirectory("C:\\Games\\Kx");
  ASSERT_EQ(dos.changeDirectory("GAMES\\kx"), 0);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\GAMES\\KX");
  EXPECT_EQ(dos.getCurrentDirectory(11), std::nullopt) << "11 characters need a 12-byte buffer";
  EXPECT_EQ(dos.getCurrentDirectory(12), "C:\\GAMES\\KX");
  EXPECT_EQ(dos.changeDirectory(".."), 0);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\GAMES");
  EXPECT_EQ(dos.changeDirectory("NOWHERE"), -1);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\GAMES");
  EXPECT_EQ(dos.changeDirectory("\\"), 0);
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\");

  EXPECT_EQ(dos.selectDrive(0), 3);
  EXPECT_EQ(dos.getCurrentDrive(), 0);
  EXPECT_EQ(dos.getCurrentDirectory(), "A:\\");
  EXPECT_EQ(dos.selectDrive(7), 3) << "an invalid drive changes nothing";
  EXPECT_EQ(dos.getCurrentDrive(), 0);
  dos.setDriveCount(8);
  EXPECT_EQ(dos.selectDrive(7), 8);
  EXPECT_EQ(dos.getCurrentDrive(), 7);
}

TEST(FakeDosDrives, RemovedCurrentDirectoryHasNoPathAndNoEntries) {
  FakeDos dos;
  dos.addFile("C:\\GONE\\A.KXS", "x");
  ASSERT_EQ(dos.changeDirectory("GONE"), 0);
  ASSERT_TRUE(dos.remove("C:\\GONE"));
  EXPECT_EQ(dos.getCurrentDirectory(), std::nullopt);
  EXPECT_TRUE(list(dos).empty());
  EXPECT_FALSE(dos.openFile("NEW.KX", OpenMode::CreateBinary));
  EXPECT_TRUE(dos.criticalErrors().empty());
  EXPECT_EQ(dos.changeDirectory("\\"), 0);
}

TEST(FakeDosDrives, DriveWithoutMediumRaisesDiskErrors) {
  FakeDos dos;
  std::vector<std::uint16_t> statuses;
  const auto handler = dos.installCriticalErrorHandler([&](std::uint8_t, std::uint16_t status) { statuses.push_back(status); });
  dos.setNoMedium(0);
  EXPECT_EQ(dos.selectDrive(0), 3);
  EXPECT_EQ(dos.getCurrentDirectory(), std::nullopt);
  FoundEntry entry;
  EXPECT_NE(dos.findFirstEntry("*.*", 0x10, entry), 0);
  EXPECT_FALSE(dos.openFile("X.KXS", OpenMode::CreateBinary));
  EXPECT_EQ(statuses, (std::vector<std::uint16_t>{0, 0, 0}));
  EXPECT_EQ(dos.changeDirectory("C:\\"), 0) << "another drive still answers";
}

struct OpenCase {
  const char* label;
  std::optional<std::uint8_t> attribute;  // nothing: no such file
  OpenMode mode;
  bool opens;
};

TEST(FakeDosFiles, OpenModesFollowTheAttribute) {
  const OpenCase cases[] = {
      {"r+t existing", 0x20, OpenMode::ReadWriteText, true},
      {"r+b existing", 0x20, OpenMode::ReadWriteBinary, true},
      {"w+b existing", 0x20, OpenMode::CreateBinary, true},
      {"r+t missing", std::nullopt, OpenMode::ReadWriteText, false},
      {"r+b missing", std::nullopt, OpenMode::ReadWriteBinary, false},
      {"w+b missing creates", std::nullopt, OpenMode::CreateBinary, true},
      {"r+t read-only", 0x21, OpenMode::ReadWriteText, false},
      {"r+b read-only", 0x21, OpenMode::ReadWriteBinary, false},
      {"w+b read-only", 0x21, OpenMode::CreateBinary, false},
      {"hidden opens", 0x22, OpenMode::ReadWriteBinary, true},
      {"directory", 0x10, OpenMode::ReadWriteBinary, false},
      {"directory w+b", 0x10, OpenMode::CreateBinary, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeDos dos;
    if (c.attribute && (*c.attribute & kAttrDirectory)) {
      dos.addDirectory("F.KX", *c.attribute);
    } else if (c.attribute) {
      dos.addFile("F.KX", "old", *c.attribute);
    }
    EXPECT_EQ(dos.openFile("f.kx", c.mode) != nullptr, c.opens);
    EXPECT_EQ(dos.openFileCount(), 0);
    if (c.opens && c.mode == OpenMode::CreateBinary) {
      EXPECT_EQ(dos.fileContent("F.KX"), "");
    }
    if (!c.opens && c.attribute && !(*c.attribute & kAttrDirectory)) {
      EXPECT_EQ(dos.fileContent("F.KX"), "old");
    }
  }
}

TEST(FakeDosFiles, CreatedFileKeepsTheGivenNameAndAnExistingOnesCase) {
  FakeDos dos;
  dos.addFile("Walk.kx", "old");
  {
    auto file = dos.openFile("WALK.KX", OpenMode::CreateBinary);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("new", 3, 1), 1u);
    EXPECT_EQ(dos.openFileCount(), 1);
  }
  EXPECT_EQ(dos.directoryNames("C:\\"), (std::vector<std::string>{"Walk.kx"}));
  EXPECT_EQ(dos.fileContent("walk.KX"), "new");
  EXPECT_FALSE(dos.openFile("NODIR\\X.KX", OpenMode::CreateBinary)) << "no directory, no file";
  EXPECT_EQ(dos.openFileCount(), 0);
}

TEST(FakeDosReplacement, NothingChangesUntilCommit) {
  FakeDos dos;
  dos.addFile("WALK.KX", "old");
  {
    auto file = dos.createReplacement("walk.kx");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("brand new", 9, 1), 1u);
    EXPECT_EQ(dos.fileContent("WALK.KX"), "old");
    ASSERT_EQ(file->commit(), 0);
    EXPECT_EQ(dos.fileContent("WALK.KX"), "brand new");
  }
  EXPECT_EQ(dos.fileContent("WALK.KX"), "brand new");
  EXPECT_EQ(dos.directoryNames("C:\\").size(), 1u);
}

TEST(FakeDosReplacement, DroppedWithoutCommitLeavesTheOldFileOrNothing) {
  FakeDos dos;
  dos.addFile("WALK.KX", "old");
  {
    auto file = dos.createReplacement("WALK.KX");
    ASSERT_TRUE(file);
    file->writeBlock("partial", 7, 1);
  }
  EXPECT_EQ(dos.fileContent("WALK.KX"), "old");
  {
    auto file = dos.createReplacement("NEW.KX");
    ASSERT_TRUE(file);
    file->writeBlock("partial", 7, 1);
  }
  EXPECT_FALSE(dos.exists("NEW.KX"));
  EXPECT_EQ(dos.openFileCount(), 0);
}

TEST(FakeDosReplacement, RefusedWhereCreatingWouldBe) {
  FakeDos dos;
  dos.addFile("RO.KX", "old", 0x21);
  dos.addDirectory("DIR.KX");
  EXPECT_FALSE(dos.createReplacement("RO.KX"));
  EXPECT_FALSE(dos.createReplacement("DIR.KX"));
  EXPECT_FALSE(dos.createReplacement("NODIR\\A.KX"));
  auto file = dos.createReplacement("NEW.KX");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->commit(), 0);
  EXPECT_EQ(dos.fileContent("NEW.KX"), "");
  EXPECT_EQ(dos.attribute("NEW.KX"), kAttrArchive);
}

// Each fault through one table: which call, what status reaches the
// handler, and that the call failed.
struct FaultCase {
  const char* label;
  Op operation;
  FakeDos::Fault fault;
  std::function<bool(FakeDos&)> callFails;  // true when the faulted call reported failure
};

TEST(FakeDosFaults, InjectedCriticalErrorsReachTheHandlerAndFailTheCall) {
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
    const std::uint16_t expected = c.fault == FakeDos::Fault::DeviceError ? 0x8000 : 0;
    EXPECT_EQ(statuses, std::vector<std::uint16_t>{expected});
    EXPECT_EQ(dos.fileContent("A.KX"), "old\n") << "a failed call changes nothing";
    EXPECT_FALSE(c.callFails(dos)) << "the fault was one call only";
    EXPECT_EQ(dos.openFileCount(), 0);
  }
}

TEST(FakeDosFaults, NthCallAndPersistentFaults) {
  FakeDos dos;
  auto file = dos.openFile("A.KX", OpenMode::CreateBinary);
  ASSERT_TRUE(file);
  dos.injectFault(Op::Write, 3);
  EXPECT_EQ(file->writeBlock("a", 1, 1), 1u);
  EXPECT_EQ(file->writeBlock("b", 1, 1), 1u);
  EXPECT_EQ(file->writeBlock("c", 1, 1), 0u);
  EXPECT_EQ(file->writeBlock("d", 1, 1), 1u);
  EXPECT_EQ(dos.callCount(Op::Write), 4);
  dos.injectFault(Op::Write, 2, FakeDos::Fault::DiskError, true);
  EXPECT_EQ(file->writeBlock("e", 1, 1), 1u);
  EXPECT_EQ(file->writeBlock("f", 1, 1), 0u);
  EXPECT_EQ(file->writeBlock("g", 1, 1), 0u);
  dos.clearFaults();
  EXPECT_EQ(file->writeBlock("h", 1, 1), 1u);
  EXPECT_EQ(dos.fileContent("A.KX"), "abdeh");
  EXPECT_EQ(dos.criticalErrors().size(), 3u);
}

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
  dos.setCommandHook([](FakeDos& d, std::string_view, std::string_view file) {
    d.addFile(file, "written by the editor");
    return 0;
  });
  EXPECT_EQ(dos.runCommand("TED", "NEW.KXS"), 0);
  EXPECT_EQ(dos.fileContent("NEW.KXS"), "written by the editor");

  const std::string line120(120, 'a');
  EXPECT_EQ(dos.runCommand(line120, "AB"), 0) << "120 + blank + 2 = 123 characters";
  EXPECT_EQ(dos.runCommand(line120, "ABC"), -1);
  EXPECT_EQ(dos.runCommand(std::string(124, 'b')), -1);
  dos.setCommandProcessor(false);
  EXPECT_EQ(dos.runCommand("LIST"), -1);

  ASSERT_EQ(dos.commandRuns().size(), 5u);
  const auto& first = dos.commandRuns()[0];
  EXPECT_EQ(first.line, "TED");
  EXPECT_EQ(first.fileArgument, "NEW.KXS");
  EXPECT_EQ(first.environment.at("PROMPT"), "[KINETOR] $p$g");
  EXPECT_EQ(dos.commandRuns()[2].result, -1);
  ASSERT_EQ(dos.setEnvironmentVariable("PROMPT="), 0);
  EXPECT_TRUE(dos.environment().empty()) << "an empty value removes the variable";
}

}  // namespace
}  // namespace kinetor::dos
