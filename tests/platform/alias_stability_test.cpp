// Aliases within one run: a file keeps the DOS name it was shown under while
// other files appear and go beside it, a number once shown never names
// another file, and none of it depends on the order the host lists names in.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/directory_names.h"
#include "dos/dos_path.h"
#include "platform/posix/posix_dos.h"
#include "dos/short_names.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kinetor::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScopedWorkingDirectory;
using test::TempDir;

// ---------------------------------------------------------------- the name table

struct Listing {
  std::vector<std::string> hostNames;           // the directory at this listing
  std::map<std::string, std::string> expected;  // host name -> DOS name, for the names that matter
  std::map<std::string, std::string> opens;     // a name given to open -> the host name it finds
};

// The listings of one scenario are applied in order against one memory, so what a later listing
// expects depends on what the earlier ones showed. Moving or dropping a listing changes the
// numbers that follow it.
struct Scenario {
  const char* name;
  std::vector<Listing> listings;
};

// Lists the directory once per step the way the cache does (memory kept, the
// last listing at hand), giving the host names in the order `arrange` leaves
// them; returns each step's DOS names by host name.
std::vector<std::map<std::string, std::string>> run(const Scenario& scenario,
                                                    const std::function<void(std::vector<std::string>&)>& arrange) {
  // Both live for the whole scenario and start empty, so the first listing is assigned with
  // nothing remembered and with a null last listing. Later ones see the numbers given before.
  dos::AliasMemory memory;
  std::shared_ptr<const DirectoryNames> last;
  std::vector<std::map<std::string, std::string>> result;
  for (const Listing& listing : scenario.listings) {
    // A copy, since `arrange` reorders it in place and the scenario table is shared by the tests.
    std::vector<std::string> hostNames = listing.hostNames;
    arrange(hostNames);
    auto names = std::make_shared<const DirectoryNames>(hostNames, memory, last);
    std::map<std::string, std::string> step;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names->size(); ++i) {
      const std::string& dos = names->dosName(i);
      EXPECT_TRUE(dos::isValidShortName(dos)) << dos;
      EXPECT_TRUE(seen.insert(dos).second) << "two entries shown as " << dos;
      // The DOS name must parse as a path of exactly one component, spelt as it is. A name the
      // parser split or altered could be listed but not reached through a path.
      const auto parsed = dos::parseDosPath(dos);
      EXPECT_TRUE(parsed && parsed->components == std::vector<std::string>{dos}) << dos;
      // The name table must agree with itself both ways: the DOS name and the exact host name each
      // lead back to the same entry. With walk.kxs shown as WALK.KXS beside Walk.kxs, the given
      // name "Walk.kxs" must still find Walk.kxs, although upper-casing it gives the other file's
      // DOS name.
      EXPECT_EQ(names->resolve(dos), i) << dos << " opens another entry";
      EXPECT_EQ(names->resolve(names->hostName(i)), i) << names->hostName(i);
      step[names->hostName(i)] = dos;
    }
    // These are lookups by names that need not be shown at all, such as the alias of a file now
    // gone. A name that finds no entry is compared as "(nothing)", so a table row can demand that.
    for (const auto& [given, host] : listing.opens) {
      const auto index = names->resolve(given);
      EXPECT_EQ(index ? names->hostName(*index) : "(nothing)", host) << given;
    }
    result.push_back(std::move(step));
    // This comes last because it empties `names`. The next listing is built with this one at hand.
    last = std::move(names);
  }
  return result;
}

// Both ends are included, and the names in `also` come first in the result. frames(2, 201,
// {"frame_00000.sci"}) gives 201 names, with frame_00000.sci ahead of the 200 numbered ones.
std::vector<std::string> frames(int first, int last, std::vector<std::string> also = {}) {
  for (int i = first; i <= last; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.sci", i);
    also.emplace_back(name);
  }
  return also;
}

const std::vector<Scenario>& scenarios() {
  // Each listing reads as host names, then expected DOS names, then lookups. Aliases fill at most
  // eight characters before the dot, so a longer number shortens the letters: FRAME_~1 has six
  // letters and one digit, FRAM~200 has four and three. In the last scenario 200 numbers are used
  // up by the first listing, so frame_00000.sci gets 201 although it sorts first, and
  // frame_00201.sci gets 202.
  static const std::vector<Scenario> table = {
      {"a name sorting earlier in the series takes the next number",
       {{{"walking_zebra.kxs"}, {{"walking_zebra.kxs", "WALKIN~1.KXS"}}, {}},
        {{"walking_zebra.kxs", "walking_apple.kxs"},
         {{"walking_zebra.kxs", "WALKIN~1.KXS"}, {"walking_apple.kxs", "WALKIN~2.KXS"}},
         {{"WALKIN~1.KXS", "walking_zebra.kxs"}}}}},
      {"a name sorting later leaves the series as it was",
       {{{"walking_apple.kxs", "kinetor-test-b"}, {{"walking_apple.kxs", "WALKIN~1.KXS"}}, {}},
        {{"walking_apple.kxs", "walking_zebra.kxs", "kinetor-test-a", "kinetor-test-b"},
         {{"walking_apple.kxs", "WALKIN~1.KXS"},
          {"walking_zebra.kxs", "WALKIN~2.KXS"},
          {"kinetor-test-b", "KINETO~1"},
          {"kinetor-test-a", "KINETO~2"}},
         {}}}},
      {"a removed file's number is not given to a new one, and comes back with it",
       {{{"walking_man.kxs", "walking_woman.kxs"},
         {{"walking_man.kxs", "WALKIN~1.KXS"}, {"walking_woman.kxs", "WALKIN~2.KXS"}},
         {}},
        {{"walking_woman.kxs"}, {{"walking_woman.kxs", "WALKIN~2.KXS"}}, {{"WALKIN~1.KXS", "(nothing)"}}},
        {{"walking_woman.kxs", "walking_apple.kxs"},
         {{"walking_woman.kxs", "WALKIN~2.KXS"}, {"walking_apple.kxs", "WALKIN~3.KXS"}},
         {{"WALKIN~1.KXS", "(nothing)"}}},
        {{"walking_apple.kxs", "walking_woman.kxs", "walking_man.kxs"},
         {{"walking_man.kxs", "WALKIN~1.KXS"},
          {"walking_woman.kxs", "WALKIN~2.KXS"},
          {"walking_apple.kxs", "WALKIN~3.KXS"}},
         {}}}},
      {"a real file named like an alias takes that name from the alias",
       {{{"walking_man.kxs"}, {{"walking_man.kxs", "WALKIN~1.KXS"}}, {}},
        {{"walking_man.kxs", "walkin~1.kxs"},
         {{"walkin~1.kxs", "WALKIN~1.KXS"}, {"walking_man.kxs", "WALKIN~2.KXS"}},
         {{"WALKIN~1.KXS", "walkin~1.kxs"}, {"WALKIN~2.KXS", "walking_man.kxs"}}},
        {{"walking_man.kxs", "walking_woman.kxs"},
         {{"walking_man.kxs", "WALKIN~2.KXS"}, {"walking_woman.kxs", "WALKIN~3.KXS"}},
         {{"WALKIN~1.KXS", "(nothing)"}}}}},
      {"names equal once upper-cased: the one shown plain keeps it until the all-upper-case name appears",
       {{{"walk.kxs"}, {{"walk.kxs", "WALK.KXS"}}, {}},
        {{"walk.kxs", "Walk.kxs"},
         {{"walk.kxs", "WALK.KXS"}, {"Walk.kxs", "WALK~1.KXS"}},
         {{"WALK.KXS", "walk.kxs"}, {"Walk.kxs", "Walk.kxs"}}},
        {{"walk.kxs", "Walk.kxs", "wALK.kxs"},
         {{"walk.kxs", "WALK.KXS"}, {"Walk.kxs", "WALK~1.KXS"}, {"wALK.kxs", "WALK~2.KXS"}},
         {}},
        {{"walk.kxs", "Walk.kxs", "wALK.kxs", "WALK.KXS"},
         {{"WALK.KXS", "WALK.KXS"}, {"Walk.kxs", "WALK~1.KXS"}, {"wALK.kxs", "WALK~2.KXS"}, {"walk.kxs", "WALK~3.KXS"}},
         {{"walk.KXS", "WALK.KXS"}}},
        // Gone again: the others stay on their aliases, and the plain name
        // still opens one of them rather than making a second file.
        {{"walk.kxs", "Walk.kxs", "wALK.kxs"},
         {{"Walk.kxs", "WALK~1.KXS"}, {"wALK.kxs", "WALK~2.KXS"}, {"walk.kxs", "WALK~3.KXS"}},
         {{"WALK.KXS", "Walk.kxs"}, {"walk.kxs", "walk.kxs"}}}}},
      {"a long run keeps its numbers when the first goes and others come before and after it",
       {{frames(1, 200), {{"frame_00001.sci", "FRAME_~1.SCI"}, {"frame_00200.sci", "FRAM~200.SCI"}}, {}},
        {frames(2, 201, {"frame_00000.sci"}),
         {{"frame_00002.sci", "FRAME_~2.SCI"},
          {"frame_00200.sci", "FRAM~200.SCI"},
          {"frame_00000.sci", "FRAM~201.SCI"},
          {"frame_00201.sci", "FRAM~202.SCI"}},
         {{"FRAME_~1.SCI", "(nothing)"}}}}},
  };
  return table;
}

// Runs each scenario with the names in the order the table writes them and compares just the names
// the table lists. The checks inside run() still cover every entry, including those with no
// expected name.
TEST(AliasStability, EachFileKeepsItsAliasWhateverAppearsOrGoesBesideIt) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    const auto steps = run(scenario, [](std::vector<std::string>&) {});
    // The loop below indexes `listings` by step, so the two lengths have to agree before it
    // starts.
    ASSERT_EQ(steps.size(), scenario.listings.size());
    for (std::size_t s = 0; s < steps.size(); ++s) {
      for (const auto& [host, dos] : scenario.listings[s].expected) {
        // The lookup goes through count() first because at() throws for an absent name. A host
        // name that was not listed then shows as "(missing)" in the failure, with listings
        // numbered from one.
        EXPECT_EQ(steps[s].count(host) ? steps[s].at(host) : "(missing)", dos) << "listing " << s + 1 << ", " << host;
      }
    }
  }
}

// Compares the complete maps of every step rather than the table's chosen names, so a changed
// alias on any file counts. Ascending order is the reference, and descending and shuffled order
// must both match it.
TEST(AliasStability, TheHostsOrderOfNamesChangesNothing) {
  // The seed is fixed, so a failing shuffle can be repeated. The generator is captured by
  // reference and runs on through all the scenarios, which gives each listing a different shuffle.
  std::mt19937 random(11);
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    const auto sorted = run(scenario, [](std::vector<std::string>& names) { std::sort(names.begin(), names.end()); });
    EXPECT_EQ(run(scenario, [](std::vector<std::string>& names) { std::sort(names.rbegin(), names.rend()); }), sorted);
    EXPECT_EQ(run(scenario, [&](std::vector<std::string>& names) { std::shuffle(names.begin(), names.end(), random); }),
              sorted);
  }
}

// The names are picked to collide: two share a long beginning, WALKIN~2.KXS is a real file sitting
// in their series, two differ only in case, and two differ only by a blank.
TEST(AliasStability, FirstListingIsTheAssignmentByByteOrder) {
  // What a fresh process shows: the remembering assignment starts from the
  // same names the memory-less one gives.
  const std::vector<std::string> names = {"walking_zebra.kxs", "walking_apple.kxs", "Walk.kxs", "walk.kxs",
                                          "WALKIN~2.KXS",      "a b.kxs",           "ab.kxs"};
  // Both calls below use this one memory. The first finds it empty, while the second finds what
  // the first left there and must still give the same names, so remembering may not shift anything
  // in a directory that has not changed.
  dos::AliasMemory memory;
  EXPECT_EQ(dos::assignShortNames(names, memory), dos::assignShortNames(names));
  EXPECT_EQ(dos::assignShortNames(names, memory), dos::assignShortNames(names)) << "an unchanged directory, listed again";
}

// ---------------------------------------------------------------- the services

using Listed = std::map<std::string, std::string>;  // DOS name -> content, or "<dir>"

class PosixAliasTest : public ::testing::Test {
 protected:
  PosixAliasTest() : cwd_(dir_.path()) {}

  // Opens each listed name instead of just recording it, so a comparison with the expected map
  // shows that the alias leads to the right file as well as being shown. Subdirectories appear as
  // "<dir>", and the two dot entries are left out.
  Listed listed(PosixDos& dos, std::string_view pattern = "*.*") {
    Listed result;
    dos::FoundEntry entry;
    for (int r = dos.findFirstEntry(pattern, 0x10, entry); r == 0; r = dos.findNextEntry(entry)) {
      const std::string name = entry.name;
      if (name == "." || name == "..") continue;
      result[name] = (entry.attribute & 0x10) ? "<dir>" : content(dos, name, pattern);
    }
    return result;
  }

  // The search gives bare names, so the directory part of the pattern is put back in front: for
  // "D\\*.*" and WALK.KXS the file opened is D\WALK.KXS. A pattern without a separator, the empty
  // one included, leaves the name as it is. "(does not open)" keeps a refusal apart from an empty
  // file.
  static std::string content(PosixDos& dos, const std::string& name, std::string_view pattern) {
    const std::size_t slash = pattern.find_last_of("\\/");
    const std::string path = slash == std::string_view::npos ? name : std::string(pattern.substr(0, slash + 1)) + name;
    auto file = dos.openFile(path, dos::OpenMode::ReadWriteBinary);
    if (!file) return "(does not open)";
    std::string text;
    char c;
    while (file->readBlock(&c, 1, 1) == 1) text += c;
    return text;
  }

  // Declared first because cwd_ is constructed from its path. Destruction runs the other way, so
  // the directory object outlives both the services and the scoped working directory.
  TempDir dir_;
  ScopedWorkingDirectory cwd_;
  PosixDos dos_;
};

TEST_F(PosixAliasTest, ListingAndOpeningKeepEachAliasOnItsFile) {
  dir_.write("walking_zebra.kxs", "zebra");
  EXPECT_EQ(listed(dos_), (Listed{{"WALKIN~1.KXS", "zebra"}}));

  dir_.write("walking_apple.kxs", "apple");
  EXPECT_EQ(content(dos_, "WALKIN~1.KXS", ""), "zebra") << "opened before any listing shows the new file";
  EXPECT_EQ(listed(dos_), (Listed{{"WALKIN~1.KXS", "zebra"}, {"WALKIN~2.KXS", "apple"}}));

  fs::remove(dir_ / "walking_zebra.kxs");
  dir_.write("walking_bee.kxs", "bee");
  // Number 1 was shown for the removed zebra, so walking_bee.kxs gets 3 and apple stays on 2.
  EXPECT_EQ(listed(dos_), (Listed{{"WALKIN~2.KXS", "apple"}, {"WALKIN~3.KXS", "bee"}}));
  EXPECT_FALSE(dos_.openFile("WALKIN~1.KXS", dos::OpenMode::ReadWriteBinary)) << "the removed file's alias names nothing";

  // Every instance of the services in the run shows the same names.
  PosixDos other;
  // Numbered from nothing, apple would be 1 and bee 2, because apple sorts first. The two listings
  // can agree on 2 and 3 only if the second instance uses what the first one's listings left
  // behind.
  EXPECT_EQ(listed(other), listed(dos_));
}

// The grid's listing reads only the names that bear on what it shows: it
// must show each of them as the whole directory's names do, and leave the
// others to get the same aliases later.
TEST_F(PosixAliasTest, TheGridsListingShowsWhatTheWholeDirectoryShows) {
  // Each file holds its own host name, so reading an alias tells which file it opened. The set
  // mixes scripts with files of other kinds that share their first letters, and the folders made
  // next share a series with plain files.
  for (const char* name : {"walking_man.kxs", "walkin~1.kxs", "Walk.kxs", "walk.kxs", "WALKIN~3.KXS", "scene.kxs~",
                           "kinetor-test-b", "kinetor_tests", "walking_man.sci", "frame_0001.sci", "notes.txt"}) {
    dir_.write(name, name);
  }
  for (const char* name : {"kinetor-test-a", "Old Takes.BAK", "old takes.bak"}) dir_.makeDirectory(name);
  dir_.write("old_take.bak", "not a folder, in a folder's series");
  // Both searches are reduced to the same form: folders with a slash added, and names ending in
  // .KXS. The slash also makes a folder differ from a file of the same name, and lets `opened`
  // pass folders over.
  const auto shown = [](PosixDos& dos, bool grid) {
    std::set<std::string> names;
    dos::FoundEntry entry;
    for (int r = grid ? dos.findFirstListed("*.KXS", entry) : dos.findFirstEntry("*.*", 0x10, entry); r == 0;
         r = grid ? dos.findNextListed("*.KXS", entry) : dos.findNextEntry(entry)) {
      const std::string name = entry.name;
      if ((entry.attribute & 0x10) || name.ends_with(".KXS")) names.insert(name + (entry.attribute & 0x10 ? "/" : ""));
    }
    return names;
  };
  const auto opened = [](PosixDos& dos, const std::set<std::string>& names) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : names) {
      if (!name.ends_with("/")) contents[name] = content(dos, name, "");
    }
    return contents;
  };
  // The grid first in a run of its own, where nothing is remembered yet; its
  // names open what the whole directory's names open.
  const auto gridFirst = test::runInChild(
      [&] {
        // Nothing in this test has listed the directory before the child runs, so the grid search
        // really is first. Moving the whole-directory search of dos_ above the child would lose
        // that case.
        PosixDos dos;
        const auto grid = shown(dos, true);
        const auto fromGrid = opened(dos, grid);
        if (grid != shown(dos, false) || grid.size() != 10) return 1;  // 5 scripts, 3 folders, . and ..
        // Opening the names again after the whole listing shows that it moved none of them.
        // WALK.KXS must be Walk.kxs because 'W' sorts before 'w' in byte order.
        return opened(dos, grid) == fromGrid && fromGrid.at("WALK.KXS") == "Walk.kxs" ? 0 : 2;
      },
      10s);
  EXPECT_TRUE(gridFirst.exited && gridFirst.code == 0) << "the grid first: " << gridFirst.code;
  const auto expected = shown(dos_, false);
  EXPECT_EQ(expected.size(), 10u);
  EXPECT_EQ(shown(dos_, true), expected) << "the grid after the whole directory";
}

TEST_F(PosixAliasTest, CurrentDirectoryKeepsItsDosPathWhileSiblingsComeAndGo) {
  dir_.write("kinetor-test-Xyz/inside.kxs", "inside");
  ASSERT_EQ(dos_.changeDirectory("KINETO~1"), 0);
  const auto before = dos_.getCurrentDirectory(200);
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->ends_with("\\KINETO~1")) << *before;

  dir_.makeDirectory("kinetor-test-Abc");
  dir_.write("kinetor-test-Abc/other.kxs", "other");
  // By byte order Abc comes before Xyz, so numbering the parent directory afresh would hand it
  // KINETO~1 and change the path shown for the current directory.
  EXPECT_EQ(dos_.getCurrentDirectory(200), before);
  EXPECT_EQ(listed(dos_, "..\\*.*"), (Listed{{"KINETO~1", "<dir>"}, {"KINETO~2", "<dir>"}}));
  EXPECT_EQ(content(dos_, "..\\KINETO~2\\OTHER.KXS", ""), "other");

  fs::remove_all(dir_ / "kinetor-test-Abc");
  dir_.makeDirectory("kinetor-test-Aaa");
  EXPECT_EQ(dos_.getCurrentDirectory(200), before);
  // The newcomer gets 3, because 2 was shown for the removed Abc.
  EXPECT_EQ(listed(dos_, "..\\*.*"), (Listed{{"KINETO~1", "<dir>"}, {"KINETO~3", "<dir>"}}));
  ASSERT_EQ(dos_.changeDirectory(*before), 0) << "the path shown leads back to the same directory";
  EXPECT_EQ(content(dos_, "INSIDE.KXS", ""), "inside");
}

TEST_F(PosixAliasTest, HostOrderOfCreationChangesNothing) {
  const std::vector<std::string> names = {"walking_man.kxs", "walking_woman.kxs", "Walk.kxs", "walk.kxs", "a;b.kxs",
                                          "a+b.kxs"};
  for (auto it = names.begin(); it != names.end(); ++it) dir_.write("forward/" + *it, *it);
  for (auto it = names.rbegin(); it != names.rend(); ++it) dir_.write("backward/" + *it, *it);
  const auto forward = listed(dos_, "FORWARD\\*.*");
  // A map holds each DOS name once, so the size proves that no two files share a name. The
  // contents are host names, so equal maps mean each alias stands for the same file in both
  // directories.
  EXPECT_EQ(forward.size(), names.size());
  EXPECT_EQ(listed(dos_, "BACKWARD\\*.*"), forward);
}

TEST_F(PosixAliasTest, ADirectoryMadeWhereARemovedOneWasStartsAfresh) {
  dir_.write("d/walking_man.kxs", "man");
  dir_.write("d/walking_woman.kxs", "woman");
  dir_.write("d/walk.kxs", "walk");
  EXPECT_EQ(listed(dos_, "D\\*.*"), (Listed{{"WALKIN~1.KXS", "man"}, {"WALKIN~2.KXS", "woman"}, {"WALK.KXS", "walk"}}));
  struct statx birth;
  // The flag asks for the birth time, and stx_mask tells whether the file system supplied one. It
  // has to be asked while the first directory still exists.
  const bool hasBirthTime = ::statx(AT_FDCWD, "d", 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME);
  fs::remove_all(dir_ / "d");
  dir_.write("d/walking_woman.kxs", "new woman");
  dir_.write("d/walk.kxs", "new walk");
  dir_.write("d/Walk.kxs", "Walk");
  if (!hasBirthTime) GTEST_SKIP() << "no birth times on this file system to tell the directories apart";
  // With the old names remembered, walking_woman.kxs would stay on 2 and walk.kxs would keep the
  // plain name. Starting afresh, the woman gets 1, and Walk.kxs takes the plain name since it
  // sorts before walk.kxs.
  EXPECT_EQ(listed(dos_, "D\\*.*"),
            (Listed{{"WALKIN~1.KXS", "new woman"}, {"WALK.KXS", "Walk"}, {"WALK~1.KXS", "new walk"}}))
      << "the removed directory's names count for nothing, not even which one was shown plain";
}

}  // namespace
}  // namespace kinetor::platform
