// Host names to DOS 8.3 names: the alias rules, collisions, and that the
// result depends on the set of names only.
#include "dos/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos/dos_path.h"

namespace kinetor::dos {
namespace {

std::map<std::string, std::string> assign(const std::vector<std::string>& names) {
  const auto dos = assignShortNames(names);
  std::map<std::string, std::string> result;
  for (std::size_t i = 0; i < names.size(); ++i) result[names[i]] = dos[i];
  return result;
}

TEST(ShortNames, ValidityOfEightThreeNames) {
  const std::pair<const char*, bool> cases[] = {
      {"WALK.KXS", true},     {"walk.kxs", true},  {"A", true},          {"ABCDEFGH.ABC", true},
      {"OLD.BAK", true},      {"A~1.X", true},     {"!#$%&'()", true},   {"-@^_`{}~", true},
      {"ABCDEFGHI", false},   {"A.ABCD", false},   {"A.B.C", false},     {".PROFILE", false},
      {"NAME.", false},       {"", false},         {"WALK MAN", false},  {"A+B", false},
      {"A,B", false},         {"A;B", false},      {"A=B", false},       {"A[B]", false},
      {"caff\xC3\xA8", false}, {"\xFF", false},    {"A\"B", false},      {"A*B", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(isValidShortName(name), valid) << name;
}

TEST(ShortNames, SingleNamesAndTheirAliases) {
  const std::pair<const char*, const char*> cases[] = {
      {"walk.kxs", "WALK.KXS"},
      {"Intro.Kxs", "INTRO.KXS"},
      {"README", "README"},
      {"walking_man.kxs", "WALKIN~1.KXS"},
      {"walking man.kxs", "WALKIN~1.KXS"},         // blanks dropped
      {"a+b,c;d=e[f].kxs", "A_B_C_~1.KXS"},        // refused characters become "_"
      {"archive.tar.gz", "ARCHIV~1.GZ"},           // several dots: the last one counts
      {"my.file.kxs", "MYFILE~1.KXS"},             // an inner dot is dropped, not made "_"
      {"notes.markdown", "NOTES~1.MA~"},           // extension cut to three, marked as cut
      {"walk.kxs~", "WALK~1.KX~"},                 // an editor's backup is no script
      {"x.kxsx", "X~1.KX~"},
      {"scene.kxs_old", "SCENE~1.KX~"},
      {"frame.scix", "FRAME~1.SC~"},               // nor a screen file
      {".profile", "PROFIL~1"},                    // leading dots dropped
      {".x", "X~1"},
      {"NAME.", "NAME~1"},
      {"caff\xC3\xA8.kxs", "CAFFE~1.KXS"},          // code page 437's letters as DOS upper-cases
      {"perch\xC3\xA9.kxs", "PERCH\x90~1.KXS"},     // them: with the accent where it has the
      {"Zo\xC3\xAB", "ZOE~1"},                       // capital (É), else the plain letter
      {"ZO\xC3\x8B", "ZOE~1"},                       // (Ë is not in code page 437, ë is)
      {"\xC3\xB1" "and\xC3\xBA.kxs", "\xA5" "ANDU~1.KXS"},
      {"stra\xC3\x9F" "e", "STRA\xE1" "E~1"},
      {"\xC3\xA3o.kxs", "_O~1.KXS"},                  // ã is not in code page 437: one "_"
      {"\xCE\xB1\xE2\x82\xAC.kxs", "__~1.KXS"},       // nor are Greek letters and the euro
      {"bad\xFF\xFE.kxs", "BAD__~1.KXS"},           // each stray byte a "_"
      {"x\xE0\x80\x80.kxs", "X___~1.KXS"},          // an overlong form is no letter, nor is
      {"x\xED\xA0\x80.kxs", "X___~1.KXS"},          // a surrogate: three stray bytes
      {"...", "_~1"},
      {"  .kxs", "_~1.KXS"},
      {"x.k x s", "X~1.KX~"},                      // blanks dropped: not the extension it had
  };
  for (const auto& [host, dos] : cases) {
    EXPECT_EQ(assignShortNames({host}).front(), dos) << host;
  }
}

TEST(ShortNames, CollisionsAreNumberedInByteOrder) {
  const auto names = assign({"walking_woman.kxs", "walking_man.kxs", "walkin~1.kxs", "WALK.KXS", "walk.kxs",
                             "Walk.kxs", "walking_man.sci"});
  EXPECT_EQ(names.at("walkin~1.kxs"), "WALKIN~1.KXS") << "a valid name keeps its own";
  EXPECT_EQ(names.at("walking_man.kxs"), "WALKIN~2.KXS");
  EXPECT_EQ(names.at("walking_woman.kxs"), "WALKIN~3.KXS");
  EXPECT_EQ(names.at("walking_man.sci"), "WALKIN~1.SCI") << "another extension, another series";
  EXPECT_EQ(names.at("WALK.KXS"), "WALK.KXS") << "the all-upper-case name is the one an exact match opens";
  EXPECT_EQ(names.at("Walk.kxs"), "WALK~1.KXS");
  EXPECT_EQ(names.at("walk.kxs"), "WALK~2.KXS");
}

// An alias with a code page 437 letter is never the raw name of another
// file, which an exact match would open instead.
TEST(ShortNames, AliasWithALetterOfCodePage437IsNoOtherHostName) {
  const auto dos = assignShortNames({"stra\xC3\x9F" "e", "STRA\xE1" "E~1"});
  EXPECT_EQ(dos[0], "STRA\xE1" "E~2");
  EXPECT_EQ(dos[1], "STRA_E~1");
}

TEST(ShortNames, LongRunsSharingAPrefixStayUniqueAndValid) {
  std::vector<std::string> names;
  for (int i = 1; i <= 99999; ++i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "frame_%05d.sci", i);
    names.emplace_back(buffer);
  }
  names.emplace_back("FRAME~10.SCI");  // a real file holding what would be an alias
  const auto dos = assignShortNames(names);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    ASSERT_TRUE(isValidShortName(dos[i])) << names[i] << " -> " << dos[i];
    ASSERT_TRUE(seen.insert(dos[i]).second) << "duplicate " << dos[i];
    const auto parsed = parseDosPath(dos[i]);
    ASSERT_TRUE(parsed && parsed->components == std::vector<std::string>{dos[i]}) << dos[i];
  }
  EXPECT_EQ(dos[0], "FRAME_~1.SCI");
  EXPECT_EQ(dos[9], "FRAME~11.SCI") << "FRAME~10.SCI is taken by a real file";
  EXPECT_EQ(dos.back(), "FRAME~10.SCI");
  EXPECT_EQ(dos[99998], "F~100000.SCI") << "every number from 10 on moved up by one";
}

TEST(ShortNames, IndependentOfTheOrderTheHostGivesAndStableWhenLaterNamesAppear) {
  std::vector<std::string> names = {"walking_man.kxs", "walking_woman.kxs", "Walk.kxs", "walk.kxs",
                                    "space name.kxs", "a;b.kxs", "caff\xC3\xA8.kxs", "caff\xC3\xA9.kxs",
                                    "README", ".hidden", "x.y.z"};
  const auto reference = assign(names);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(assign(names), reference);
  }
  // Files that sort after every existing one of their series, and files of
  // other series, leave every alias as it was.
  auto grown = names;
  for (const char* added : {"walking_zebra.kxs", "zebra_crossing.kxs", "WALKY.KXS", "space race.txt"}) {
    grown.emplace_back(added);
  }
  const auto after = assign(grown);
  for (const auto& [host, dos] : reference) EXPECT_EQ(after.at(host), dos) << host;
  EXPECT_EQ(after.at("walking_zebra.kxs"), "WALKIN~3.KXS");
}

}  // namespace
}  // namespace kinetor::dos
