// What every implementation of the DOS services promises, as one typed suite
// run on each: the same tests, so the test double cannot drift from the real
// services. An implementation's test file gives a world and instantiates it:
//
//   using namespace kinetor::dos::contract;  // the macro wants the bare name
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, DosContract, PosixDosWorld);
//
// once per test program. A world holds the services, with a fresh, empty
// directory below the root as the current one, and changes that directory
// from the host's side, not through the services:
//
//   dos::DosServices& dos();
//   void addFile(std::string_view name, std::string_view content);
//   void addDirectory(std::string_view path);     // parents too; '/' between
//   void makeReadOnly(std::string_view name);
//   void setModified(std::string_view name, const Moment& moment);
//   std::optional<std::string> content(std::string_view name);  // nothing: no file
//   std::vector<std::string> hostNames(std::string_view folder = {});  // its entries, sorted
//   void removeDirectory(std::string_view name);   // with everything in it
//   int openFiles();                               // files the services hold open
//
// A world whose host keeps a directory in use from being removed (Windows)
// declares `static constexpr bool kCurrentDirectoryRemovable = false;`, one
// whose host names are all DOS names (the test double)
// `static constexpr bool kHostNamesAreDosNames = true;`.
//
// Names given to a world are host names, in UTF-8; the tests reach them by
// their DOS names, which for short names are the same in upper case, and by
// what a listing shows for the others.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_services.h"

namespace kinetor::dos::contract {

// A local time of day, as a file's modification time.
struct Moment {
  // The year is the full one, as in 2001, not an offset from 1980; the tests do the packing into
  // DOS form themselves.
  int year, month, day, hour, minute, second;
};

// The defaulted comparison goes by name first and then by attribute, so a sorted listing is in
// name order and two listings can be compared whole.
struct Listed {
  std::string name;
  std::uint8_t attribute;
  auto operator<=>(const Listed&) const = default;
};

// The default mask 0x10 asks for directories besides the normal files. One entry serves the whole
// loop because the search keeps its place inside it. Any nonzero result ends the loop, so a failed
// search and one without matches both give an empty list.
inline std::vector<Listed> list(DosServices& dos, std::string_view pattern = "*.*", std::uint8_t mask = 0x10) {
  std::vector<Listed> result;
  FoundEntry entry;
  for (int r = dos.findFirstEntry(pattern, mask, entry); r == 0; r = dos.findNextEntry(entry)) {
    result.push_back({entry.name, entry.attribute});
  }
  return result;
}

// Sorted because the order in which a search returns names is the implementation's own; tests that
// care about the order use list() directly.
inline std::vector<std::string> sortedNames(DosServices& dos, std::string_view pattern, std::uint8_t mask = 0x10) {
  std::vector<std::string> names;
  for (const Listed& l : list(dos, pattern, mask)) names.push_back(l.name);
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest builds a new fixture for each test, and with it a new world. The base class depends
// on the type parameter, which is why the test bodies must reach the members through this->.
template <typename World>
class DosContract : public ::testing::Test {
 protected:
  DosServices& dos() { return world_.dos(); }

  World world_;
  std::vector<std::uint16_t> statuses_;  // what reached the critical-error handler
  // Declared last on purpose: the handler needs the world to install itself and writes to
  // statuses_, so it must be built after both and destroyed before them.
  CriticalErrorGuard handler_ =
      world_.dos().installCriticalErrorHandler([this](std::uint8_t, std::uint16_t s) { statuses_.push_back(s); });
};

TYPED_TEST_SUITE_P(DosContract);

// ---- the search

TYPED_TEST_P(DosContract, ASubdirectoryListsItsDotEntriesFirst) {
  // The listing is compared unsorted, since the place of the dot entries is the point. With mask 0
  // the directories drop out, and the dot entries with them.
  this->world_.addFile("a.kxs", "x");
  EXPECT_EQ(list(this->dos()), (std::vector<Listed>{{".", 0x10}, {"..", 0x10}, {"A.KXS", 0x20}}));
  EXPECT_EQ(sortedNames(this->dos(), "*.*", 0), (std::vector<std::string>{"A.KXS"}));
}

TYPED_TEST_P(DosContract, ListingShowsFilesAndDirectoriesWithTheirAttributes) {
  this->world_.addFile("walk.kxs", "walk");
  this->world_.addFile("ro.kxs", "ro");
  this->world_.makeReadOnly("ro.kxs");
  this->world_.addDirectory("Sub");
  std::vector<Listed> listed = list(this->dos());
  // Only the set of entries matters here. A dot sorts before the letters, so the two dot entries
  // stay in front, and 0x21 is the archive bit 0x20 together with the read-only bit 0x01.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<Listed>{{".", 0x10}, {"..", 0x10}, {"RO.KXS", 0x21}, {"SUB", 0x10}, {"WALK.KXS", 0x20}}));
  EXPECT_EQ(sortedNames(this->dos(), "*.*", 0), (std::vector<std::string>{"RO.KXS", "WALK.KXS"}));
  EXPECT_TRUE(this->statuses_.empty());
}

TYPED_TEST_P(DosContract, RootHasNoDotEntries) {
  // The mask lets directories through, so missing dot entries are due to the root and not to the
  // filter. The root cannot be empty, because the world's own directory lies somewhere below it.
  const std::vector<std::string> root = sortedNames(this->dos(), "C:\\*.*");
  EXPECT_FALSE(root.empty());
  EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);
  EXPECT_EQ(std::count(root.begin(), root.end(), ".."), 0);
}

TYPED_TEST_P(DosContract, PatternsChooseTheNames) {
  for (const char* name : {"zeta.kxs", "alpha.kxs", "readme", "mid.txt"}) this->world_.addFile(name, "");
  EXPECT_EQ(sortedNames(this->dos(), "*.KXS"), (std::vector<std::string>{"ALPHA.KXS", "ZETA.KXS"}));
  // A lone star covers the name but no extension, so README matches while ALPHA.KXS and MID.TXT do
  // not.
  EXPECT_EQ(sortedNames(this->dos(), "*", 0), (std::vector<std::string>{"README"}));
  EXPECT_EQ(sortedNames(this->dos(), "?ETA.*"), (std::vector<std::string>{"ZETA.KXS"}));
  EXPECT_TRUE(list(this->dos(), "*.BAK").empty());
}

TYPED_TEST_P(DosContract, AnEntryCarriesSizeAndTimestampInDosForm) {
  // A size above 32767 shows up an implementation that passes it through a signed 16-bit value.
  this->world_.addFile("a.sci", std::string(64778, 'p'));
  this->world_.setModified("a.sci", Moment{2001, 2, 3, 4, 5, 6});
  FoundEntry entry;
  ASSERT_EQ(this->dos().findFirstEntry("A.SCI", 0, entry), 0);
  EXPECT_STREQ(entry.name, "A.SCI");
  EXPECT_EQ(entry.size, 64778u);
  // The year counts from 1980 in the top seven bits, then come four bits of month and five of day:
  // 21 * 512 + 2 * 32 + 3 = 10819. The time packs hour, minute and half the seconds: 4 * 2048 + 5
  // * 32 + 3 = 8355, where the 3 stands for 6 seconds.
  EXPECT_EQ(entry.date, ((2001 - 1980) << 9) | (2 << 5) | 3);
  EXPECT_EQ(entry.time, (4 << 11) | (5 << 5) | 3);  // seconds in twos
}

// ---- the current directory

TYPED_TEST_P(DosContract, CurrentDirectoryInDosFormAndItsBufferLimit) {
  DosServices& dos = this->dos();
  this->world_.addDirectory("Games/Kx");
  this->world_.addFile("file.kxs", "");
  // The world chooses where it starts, so the expected paths are built from this answer instead of
  // being written out.
  const std::optional<std::string> start = dos.getCurrentDirectory(200);
  ASSERT_TRUE(start);
  // The mixed case shows that the lookup ignores case while the answer below comes back in upper
  // case.
  ASSERT_EQ(dos.changeDirectory("GAMES\\kx"), 0);
  const std::optional<std::string> text = dos.getCurrentDirectory(200);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, *start + "\\GAMES\\KX");
  EXPECT_EQ(text->rfind("C:\\", 0), 0u);
  EXPECT_EQ(text->find('/'), std::string::npos);
  // The limit counts the terminating zero: a path of 20 characters is refused with a buffer of 20
  // and returned with one of 21.
  const int length = static_cast<int>(text->size());
  EXPECT_EQ(dos.getCurrentDirectory(length), std::nullopt) << "it needs one byte more for its zero";
  EXPECT_EQ(dos.getCurrentDirectory(length + 1), text);

  EXPECT_EQ(dos.changeDirectory(".."), 0);
  EXPECT_EQ(dos.getCurrentDirectory(200), *start + "\\GAMES");
  EXPECT_EQ(dos.changeDirectory("NOWHERE"), -1);
  // The current directory is GAMES by now, so the path leads up to the file that does exist. The
  // refusal therefore comes from its being a file, not from a failed lookup.
  EXPECT_EQ(dos.changeDirectory("..\\FILE.KXS"), -1) << "a file is no directory";
  EXPECT_EQ(dos.getCurrentDirectory(200), *start + "\\GAMES") << "failed changes leave it";
  ASSERT_EQ(dos.changeDirectory("\\"), 0);
  // The root is the one directory whose text ends in a backslash. Drives count from A as 0, which
  // makes C number 2.
  EXPECT_EQ(dos.getCurrentDirectory(), "C:\\");
  EXPECT_EQ(dos.getCurrentDrive(), 2);
  EXPECT_TRUE(this->statuses_.empty());
}

TYPED_TEST_P(DosContract, ARemovedCurrentDirectoryFailsQuietly) {
  // A world that does not declare the constant counts as able to remove the directory. The
  // requires test sees only whether the name exists, so its value needs the second test.
  if constexpr (requires { TypeParam::kCurrentDirectoryRemovable; }) {
    if (!TypeParam::kCurrentDirectoryRemovable) GTEST_SKIP() << "the host refuses to remove it";
  }
  DosServices& dos = this->dos();
  this->world_.addFile("gone/a.kxs", "x");
  ASSERT_EQ(dos.changeDirectory("GONE"), 0);
  this->world_.removeDirectory("gone");
  EXPECT_EQ(dos.getCurrentDirectory(), std::nullopt);
  // Either an empty listing or the bare dot entries will do, but the file that was inside must not
  // appear.
  for (const Listed& l : list(dos)) EXPECT_TRUE(l.name == "." || l.name == "..") << l.name;
  EXPECT_FALSE(dos.openFile("NEW.KX", OpenMode::CreateBinary));
  EXPECT_TRUE(this->statuses_.empty());
  // A path from the root does not pass through the removed directory, so the program can still
  // leave it.
  EXPECT_EQ(dos.changeDirectory("\\"), 0);
}

// ---- files

struct OpenCase {
  const char* label;
  // What the test puts under the case's name before it opens it.
  enum { Missing, Plain, ReadOnly, Directory } kind;
  OpenMode mode;
  bool opens;
};

TYPED_TEST_P(DosContract, OpenModesFollowTheAttribute) {
  const OpenCase cases[] = {
      {"r+t existing", OpenCase::Plain, OpenMode::ReadWriteText, true},
      {"r+b existing", OpenCase::Plain, OpenMode::ReadWriteBinary, true},
      {"w+b existing", OpenCase::Plain, OpenMode::CreateBinary, true},
      {"r+t missing", OpenCase::Missing, OpenMode::ReadWriteText, false},
      {"r+b missing", OpenCase::Missing, OpenMode::ReadWriteBinary, false},
      {"w+b missing creates", OpenCase::Missing, OpenMode::CreateBinary, true},
      {"r+t read-only", OpenCase::ReadOnly, OpenMode::ReadWriteText, false},
      {"r+b read-only", OpenCase::ReadOnly, OpenMode::ReadWriteBinary, false},
      {"w+b read-only", OpenCase::ReadOnly, OpenMode::CreateBinary, false},
      {"directory", OpenCase::Directory, OpenMode::ReadWriteBinary, false},
      {"directory w+b", OpenCase::Directory, OpenMode::CreateBinary, false},
  };
  // Counts are compared with this starting value, so the world may have files open of its own.
  const int openBefore = this->world_.openFiles();
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The index comes from the element's address, giving f0.kx to f10.kx, so a file created by one
    // case cannot turn up in a later one.
    const std::string name = "f" + std::to_string(&c - cases) + ".kx";  // a file of its own each
    if (c.kind == OpenCase::Directory) this->world_.addDirectory(name);
    if (c.kind == OpenCase::Plain || c.kind == OpenCase::ReadOnly) this->world_.addFile(name, "old");
    if (c.kind == OpenCase::ReadOnly) this->world_.makeReadOnly(name);
    // The returned file is a temporary that is closed at the end of this statement, so the count
    // on the next line must be back where it started.
    EXPECT_EQ(this->dos().openFile(name, c.mode) != nullptr, c.opens);
    EXPECT_EQ(this->world_.openFiles(), openBefore);
    if (c.opens && c.mode == OpenMode::CreateBinary) {
      EXPECT_EQ(this->world_.content(name), "");
    }
    // A refused open must leave the content alone; emptying the file before checking its attribute
    // would show here.
    if (!c.opens && (c.kind == OpenCase::Plain || c.kind == OpenCase::ReadOnly)) {
      EXPECT_EQ(this->world_.content(name), "old");
    }
  }
  EXPECT_TRUE(this->statuses_.empty());
}

TYPED_TEST_P(DosContract, ANewFileTakesAnExistingMatchElseTheNameAsGiven) {
  DosServices& dos = this->dos();
  // The host name is in mixed case so that reusing the entry can be told from creating a second
  // one called WALK.KX.
  this->world_.addFile("Walk.kx", "old");
  const int openBefore = this->world_.openFiles();
  {
    auto file = dos.openFile("WALK.KX", OpenMode::CreateBinary);
    ASSERT_TRUE(file);
    // One item of three bytes, and the result counts items, hence 1 and not 3.
    ASSERT_EQ(file->writeBlock("new", 3, 1), 1u);
    EXPECT_EQ(this->world_.openFiles(), openBefore + 1);
  }
  EXPECT_EQ(this->world_.hostNames(), (std::vector<std::string>{"Walk.kx"}));
  EXPECT_EQ(this->world_.content("Walk.kx"), "new");
  EXPECT_TRUE(dos.openFile("INTRO.KX", OpenMode::CreateBinary));
  EXPECT_EQ(this->world_.hostNames(), (std::vector<std::string>{"INTRO.KX", "Walk.kx"}));
  // Creating a file does not create the directories on the way to it.
  EXPECT_FALSE(dos.openFile("NODIR\\X.KX", OpenMode::CreateBinary)) << "no directory, no file";
  EXPECT_EQ(this->world_.openFiles(), openBefore);
}

// ---- replacement files

TYPED_TEST_P(DosContract, AReplacementChangesNothingUntilItsCommit) {
  this->world_.addFile("walk.kx", "old");
  {
    auto file = this->dos().createReplacement("WALK.KX");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("brand new", 9, 1), 1u);
    // The written data must not be visible under the name yet.
    EXPECT_EQ(this->world_.content("walk.kx"), "old");
    ASSERT_EQ(file->commit(), 0);
    // Read while the file is still open, so it is the commit that publishes the content and not
    // the closing.
    EXPECT_EQ(this->world_.content("walk.kx"), "brand new");
  }
  EXPECT_EQ(this->world_.content("walk.kx"), "brand new");
  // Looks at the host's names, so a temporary file left behind would be found too.
  EXPECT_EQ(this->world_.hostNames(), std::vector<std::string>{"walk.kx"});
}

TYPED_TEST_P(DosContract, AReplacementDroppedWithoutCommitLeavesTheOldFileOrNothing) {
  this->world_.addFile("walk.kx", "old");
  const int openBefore = this->world_.openFiles();
  {
    auto file = this->dos().createReplacement("WALK.KX");
    ASSERT_TRUE(file);
    // The result is of no interest here; what counts is that the data vanishes when the file is
    // closed without a commit.
    file->writeBlock("partial", 7, 1);
  }
  EXPECT_EQ(this->world_.content("walk.kx"), "old");
  {
    auto file = this->dos().createReplacement("NEW.KX");
    ASSERT_TRUE(file);
    file->writeBlock("partial", 7, 1);
  }
  EXPECT_EQ(this->world_.hostNames(), std::vector<std::string>{"walk.kx"});
  EXPECT_EQ(this->world_.openFiles(), openBefore);
}

TYPED_TEST_P(DosContract, AReplacementIsRefusedWhereCreatingWouldBe) {
  this->world_.addFile("ro.kx", "old");
  this->world_.makeReadOnly("ro.kx");
  this->world_.addDirectory("dir.kx");
  EXPECT_FALSE(this->dos().createReplacement("RO.KX"));
  EXPECT_FALSE(this->dos().createReplacement("DIR.KX"));
  EXPECT_FALSE(this->dos().createReplacement("NODIR\\A.KX"));
  // A commit with nothing written still creates the file, empty and with the archive attribute
  // alone.
  auto file = this->dos().createReplacement("NEW.KX");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->commit(), 0);
  EXPECT_EQ(this->world_.content("NEW.KX"), "");
  EXPECT_EQ(sortedNames(this->dos(), "NEW.KX", 0), std::vector<std::string>{"NEW.KX"});
  EXPECT_EQ(list(this->dos(), "NEW.KX", 0).front().attribute, kAttrArchive);
}

// ---- host names

struct HostNameCase {
  const char* label;
  std::vector<std::string> files;  // in a folder of their own; the first is the script
  std::string made;                // the KX file's host name
  std::vector<std::string> after;  // the folder then, sorted
  bool longNames;                  // has names that are no DOS names
};

// The KX file made beside a script takes the script's own name, never its
// alias: on a host with names of its own an alias can name another file,
// and a stale KX file under the long name would be left beside the new one.
TYPED_TEST_P(DosContract, AFileMadeForAnotherIsNamedAfterItsHostName) {
  const std::string perche = "perch\xC3\xA9";  // perché
  const HostNameCase cases[] = {
      {"mixed case", {"Tiles.KXS"}, "Tiles.KX", {"Tiles.KX", "Tiles.KXS"}, false},
      {"a letter-case variant is there", {"walk.kxs", "WALK.kx"}, "WALK.kx", {"WALK.kx", "walk.kxs"}, false},
      {"long", {"walking_man.kxs"}, "walking_man.kx", {"walking_man.kx", "walking_man.kxs"}, true},
      {"long, its old KX file there",
       {"walking_man.kxs", "walking_man.kx"},
       "walking_man.kx",
       {"walking_man.kx", "walking_man.kxs"},
       true},
      {"a blank", {"a b.kxs"}, "a b.kx", {"a b.kx", "a b.kxs"}, true},
      {"a letter beyond ASCII", {perche + ".kxs"}, perche + ".kx", {perche + ".kx", perche + ".kxs"}, true},
  };
  constexpr bool dosNamesOnly = requires { TypeParam::kHostNamesAreDosNames; };
  DosServices& dos = this->dos();
  for (const HostNameCase& c : cases) {
    if (c.longNames && dosNamesOnly) continue;
    SCOPED_TRACE(c.label);
    const std::string folder = "case" + std::to_string(&c - cases);
    this->world_.addDirectory(folder);
    for (const std::string& file : c.files) this->world_.addFile(folder + "/" + file, "old");
    const std::vector<std::string> scripts = sortedNames(dos, upperAscii(folder) + "\\*.KXS", 0);
    ASSERT_EQ(scripts.size(), 1u);
    const std::string script = upperAscii(folder) + "\\" + scripts.front();
    const std::string output = script.substr(0, script.size() - 1);
    EXPECT_EQ(dos.hostNameOf(script), c.files.front());
    EXPECT_EQ(dos.hostNameFor(output, script), c.made);
    auto file = dos.createReplacementFor(output, script);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeBlock("new", 3, 1), 1u);
    ASSERT_EQ(file->commit(), 0);
    file.reset();
    EXPECT_EQ(this->world_.hostNames(folder), c.after);
    EXPECT_EQ(this->world_.content(folder + "/" + c.made), "new");
  }
  EXPECT_EQ(dos.hostNameOf("MISSING.KX"), std::nullopt);
  EXPECT_TRUE(this->statuses_.empty());
}

// ---- commands

TYPED_TEST_P(DosContract, RefusedAssignmentsAndOverlongCommandLines) {
  // An assignment needs an equals sign with a name before it.
  EXPECT_EQ(this->dos().setEnvironmentVariable("NOEQUALS"), -1);
  EXPECT_EQ(this->dos().setEnvironmentVariable("=value"), -1);
  // Reaches 124 characters in two ways, as one line and as a line joined to its argument, so an
  // implementation that leaves the argument or the blank out of the sum fails the second.
  EXPECT_EQ(this->dos().runCommand(std::string(124, 'b')), -1);
  EXPECT_EQ(this->dos().runCommand(std::string(120, 'a'), "ABC"), -1) << "120 + blank + 3 = 124 characters";
}

REGISTER_TYPED_TEST_SUITE_P(DosContract, ASubdirectoryListsItsDotEntriesFirst,
                            ListingShowsFilesAndDirectoriesWithTheirAttributes, RootHasNoDotEntries,
                            PatternsChooseTheNames, AnEntryCarriesSizeAndTimestampInDosForm,
                            CurrentDirectoryInDosFormAndItsBufferLimit, ARemovedCurrentDirectoryFailsQuietly,
                            OpenModesFollowTheAttribute, ANewFileTakesAnExistingMatchElseTheNameAsGiven,
                            AReplacementChangesNothingUntilItsCommit,
                            AReplacementDroppedWithoutCommitLeavesTheOldFileOrNothing,
                            AReplacementIsRefusedWhereCreatingWouldBe, AFileMadeForAnotherIsNamedAfterItsHostName,
                            RefusedAssignmentsAndOverlongCommandLines);

}  // namespace kinetor::dos::contract
