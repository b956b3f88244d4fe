// `kinetor info --timeline`, as text and as the JSON member "timeline", on
// KX files built byte by byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/kx_commands.h"
#include "support/command_capture.h"
#include "support/kx_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

using test::KxFixture;
using test::Result;
using test::TempDir;

// Holds the timeline report of `info` to exact text and JSON by running the command inside the
// test process on small KX files. The frame-count test starts the built binary instead, so that
// info, play and export can be held to one count. Sequences other than the fixture's own are set
// on KxFixture before its bytes are written to a temporary directory. The expected times all
// follow one sum: image words times the frame time, plus ticks of D times the tick.
Result info(std::vector<std::string> args) { return test::run(infoCommand, std::move(args)); }

// Runs from the heading to the end of the output, so the timeline must be the last section
// printed. Without the heading, find gives npos and substr throws, which fails the test.
std::string timelineSection(const std::string& out) { return out.substr(out.find("timeline:\n")); }

TEST(InfoTimeline, TheWalkExample) {
  TempDir dir;
  const auto file = dir.write("WALK.KX", KxFixture{}.bytes());
  Result r = info({"--timeline", "--fps", "8", "--tick=20", file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The file's own speed gives 80 x 100 ms + 50 x 10 ms = 8.50 s; the speed asked for gives 80 x
  // 125 ms + 50 x 20 ms = 11.00 s. The frame time and the tick scale separately.
  EXPECT_EQ(timelineSection(r.out),
            "timeline:\n"
            "  frames      80 shown, 8.50 s at 100 ms a frame, 10 ms a tick\n"
            "  as asked    11.00 s at 125 ms a frame, 20 ms a tick\n"
            "  made of     80 image words of a frame time and 50 ticks of D\n"
            "  never shown none\n"
            "  skipped     none\n"
            "  behind E    nothing\n");
}

// 1 [ 2 ?10 ]1 [ 2 ?[ 2 ]2 4 E 1 1: images 3, 5 to 8 never named; a loop
// of 1; an image beyond the screens, and a loop start inside a loop whose
// count word is image 2; two words behind E. The 2s run together: seven
// image words make three frames.
const std::vector<std::int16_t> kOdd = {0, -1, 1, 1, 9, -2, -1, 2, 1, -1, 1, -2, 3, -4, 0, 0};

// Image n is stored as n - 1, and words count from 0. The play is 1, then 2, then 2 2 twice from
// the second loop, then 4: 1 + 1 + 4 + 1 = 7 image words, or 0.70 s. Skipping the loop start at
// word 9 leaves its count, word 10, to play as an image, hence two images in that loop's body.
TEST(InfoTimeline, SaysWhatNeverShowsWhatIsSkippedAndWhatNeverPlays) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = kOdd;
  const auto file = dir.write("ODD.KX", kx.bytes());
  Result r = info({"--timeline", file.string()});
  EXPECT_EQ(r.status, 1);  // the stray words make the file unsound, as without --timeline
  EXPECT_EQ(timelineSection(r.out),
            "timeline:\n"
            "  frames      3 shown, 0.70 s at 100 ms a frame, 10 ms a tick\n"
            "  made of     7 image words of a frame time and 0 ticks of D\n"
            "  never shown images 3, 5 to 8\n"
            "  skipped     word 4: an image beyond the screens\n"
            "  skipped     word 9: a loop start inside a loop\n"
            "  loop        word 1: a count of 1, the body plays once\n"
            "  behind E    2 words after word 13, never played\n");
}

TEST(InfoTimeline, JsonGainsTheMemberOnlyWhenAsked) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = kOdd;
  const auto file = dir.write("ODD.KX", kx.bytes());
  const auto plain = nlohmann::json::parse(info({"--json", file.string()}).out);
  EXPECT_FALSE(plain.contains("timeline"));
  // Only --fps is given, so the tick stays at the file's 10 ms. The file's duration remains 700 ms
  // beside the asked one, 7 x 250 = 1750 ms.
  const auto asked = nlohmann::json::parse(info({"--json", "--timeline", "--fps", "4", file.string()}).out);
  EXPECT_EQ(asked["schema"], "kinetor-kx-info/2");
  EXPECT_EQ(asked["timeline"], nlohmann::json::parse(R"({
      "frames": 3, "imageWords": 7, "holdTicks": 0, "durationMs": 700,
      "speed": {"fps": 4, "tickMs": 10, "durationMs": 1750},
      "neverShown": [3, 5, 6, 7, 8],
      "skipped": [{"word": 4, "kind": "imageBeyondScreens", "text": "an image beyond the screens"},
                  {"word": 9, "kind": "loopStartInLoop", "text": "a loop start inside a loop"}],
      "loopsOfZeroOrOne": [{"word": 1, "count": 1}],
      "end": {"word": 13, "wordsBehind": 2},
      "openLoop": null})"));

  // A file too broken to have a timeline still yields JSON that parses, with the member present as
  // null.
  const auto broken = nlohmann::json::parse(info({"--json", "--timeline", dir.write("BAD.KX", "x").string()}).out);
  EXPECT_TRUE(broken["timeline"].is_null());
}

// 1 1 2 D20 2 3: five image words, three frames (the 2s run together). Every
// command that counts frames counts these three.
TEST(InfoTimeline, EveryCommandCountsTheSameFrames) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = {0, 0, 1, -3, 20, 1, 2};
  dir.write("REP.KX", kx.bytes());
  // The arguments come by value, so the program's path can be put in front of them. Running in the
  // temporary directory lets the commands use bare file names, which their messages then repeat.
  auto kinetor = [&](std::vector<std::string> args) {
    args.insert(args.begin(), KINETOR_BINARY);
    return test::runProgram(args, dir.path());
  };
  const test::ProgramRun text = kinetor({"info", "--timeline", "REP.KX"});
  // The two 1s also share a frame, and the D between the 2s does not split theirs. Time still
  // counts every word: 5 x 100 ms + 20 x 10 ms = 0.70 s.
  EXPECT_NE(text.out.find("\n  frames      3 shown, 0.70 s"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  made of     5 image words of a frame time and 20 ticks of D\n"), std::string::npos)
      << text.out;
  const test::ProgramRun json = kinetor({"info", "--json", "--timeline", "REP.KX"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["timeline"]["frames"], 3) << json.out;
  // Frames are numbered from 1, so 3 is the last one and 4 the first to be refused.
  EXPECT_EQ(kinetor({"play", "--frame", "3", "REP.KX"}).status, 0);
  const test::ProgramRun beyond = kinetor({"play", "--frame", "4", "REP.KX"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.err, "kinetor: REP.KX: there is no frame 4: the play shows 3 frames\n");
  EXPECT_EQ(kinetor({"export", "--gif", "REP.KX", "out"}).out, "REP.KX: wrote REP.gif (3 frames, 0.70 s) into out\n");
  EXPECT_EQ(kinetor({"export", "--frames", "REP.KX", "out"}).out,
            "REP.KX: wrote REP-0001.png to REP-0003.png and REP-frames.txt (0.70 s) into out\n");
  const test::ProgramRun tooMany = kinetor({"export", "--gif", "--max-frames", "2", "REP.KX", "out2"});
  EXPECT_EQ(tooMany.status, 1);
  EXPECT_NE(tooMany.err.find("the play shows 3 frames, more than the 2 --max-frames allows"), std::string::npos)
      << tooMany.err;
}

TEST(InfoTimeline, UsageErrors) {
  // In turn: --timeline does not go with --brief, --fps needs --timeline, and a tick of 0 is out
  // of range. No A.KX is made here, as the arguments alone decide.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--brief", "--timeline", "A.KX"}, {"--fps", "5", "A.KX"}, {"--timeline", "--tick", "0", "A.KX"}}) {
    Result r = info(args);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace kinetor::cli
