// `kinetor info --timeline`, as text and as the JSON member "timeline", on
// KX files built byte by byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/kx_commands.h"
#include "support/command_capture.h"
#include "support/kx_fixture.h"
#include "support/temp_dir.h"

namespace kinetor::cli {
namespace {

using test::KxFixture;
using test::Result;
using test::TempDir;

// Feeds KX files from a temporary directory to infoCommand and compares the timeline it reports,
// as text and as JSON. The text tests look only at what follows the timeline heading, while the
// JSON test parses the whole output and picks out members. One sequence full of oddities, kOdd,
// serves both forms, so the two reports must agree on it.
Result info(std::vector<std::string> args) { return test::run(infoCommand, std::move(args)); }

// Keeps everything from the heading to the end, so the timeline must come last. Without the
// heading, find gives npos and substr throws, which fails the test.
std::string timelineSection(const std::string& out) { return out.substr(out.find("timeline:\n")); }

TEST(InfoTimeline, TheWalkExample) {
  TempDir dir;
  const auto file = dir.write("WALK.KX", KxFixture{}.bytes());
  // 80 frames of 100 ms make 8.00 s, and 50 ticks of 10 ms the other 0.50 s. At 8 frames a second
  // and 20 ms a tick that becomes 10.00 s + 1.00 s = 11.00 s. One option takes its value after a
  // blank, the other after an equals sign.
  Result r = info({"--timeline", "--fps", "8", "--tick=20", file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(timelineSection(r.out),
            "timeline:\n"
            "  frames      80 shown, 8.50 s at 100 ms a frame, 10 ms a tick\n"
            "  as asked    11.00 s at 125 ms a frame, 20 ms a tick\n"
            "  images      80 in turn, a frame each in export --gif\n"
            "  never shown none\n"
            "  skipped     none\n"
            "  behind E    nothing\n");
}

// 1 [ 2 ?10 ]1 [ 2 ?[ 2 ]2 4 E 1 1: frames 3, 5 to 8 never named; a loop
// of 1; a frame beyond the screens, and a loop start inside a loop whose
// count word is frame 2; two words behind E. The 2s run together: three
// images in turn.
const std::vector<std::int16_t> kOdd = {0, -1, 1, 1, 9, -2, -1, 2, 1, -1, 1, -2, 3, -4, 0, 0};

TEST(InfoTimeline, SaysWhatNeverShowsWhatIsSkippedAndWhatNeverPlays) {
  TempDir dir;
  KxFixture kx;
  kx.sequence = kOdd;
  const auto file = dir.write("ODD.KX", kx.bytes());
  Result r = info({"--timeline", file.string()});
  EXPECT_EQ(r.status, 1);  // the stray words make the file unsound, as without --timeline
  // Words count from 0. Frame 1 shows once, frame 2 once in the first loop and twice in each of
  // the two passes of the second, then frame 4: 1 + 1 + 4 + 1 = 7 frames, or 0.70 s.
  EXPECT_EQ(timelineSection(r.out),
            "timeline:\n"
            "  frames      7 shown, 0.70 s at 100 ms a frame, 10 ms a tick\n"
            "  images      3 in turn, a frame each in export --gif\n"
            "  never shown frames 3, 5 to 8\n"
            "  skipped     word 4: a frame beyond the screens\n"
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
  // 4 frames a second are 250 ms each, so the seven frames take 1750 ms; tickMs stays 10 because
  // no --tick is given.
  const auto asked = nlohmann::json::parse(info({"--json", "--timeline", "--fps", "4", file.string()}).out);
  EXPECT_EQ(asked["schema"], "kinetor-kx-info/1");
  // Parsed values are compared, so the order of members is free, but an extra or lost one fails.
  EXPECT_EQ(asked["timeline"], nlohmann::json::parse(R"({
      "framesShown": 7, "holdTicks": 0, "shows": 3, "durationMs": 700,
      "speed": {"fps": 4, "tickMs": 10, "durationMs": 1750},
      "neverShown": [3, 5, 6, 7, 8],
      "skipped": [{"word": 4, "kind": "frameBeyondScreens", "text": "a frame beyond the screens"},
                  {"word": 9, "kind": "loopStartInLoop", "text": "a loop start inside a loop"}],
      "loopsOfZeroOrOne": [{"word": 1, "count": 1}],
      "end": {"word": 13, "wordsBehind": 2},
      "openLoop": null})"));

  // A single byte is no KX file: the member asked for is still there, but null.
  const auto broken = nlohmann::json::parse(info({"--json", "--timeline", dir.write("BAD.KX", "x").string()}).out);
  EXPECT_TRUE(broken["timeline"].is_null());
}

TEST(InfoTimeline, UsageErrors) {
  // In turn: --timeline beside --brief, --fps without --timeline, and a tick of 0. The test writes
  // no A.KX, and a missing file gives status 1, so 64 shows that the arguments are judged first.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--brief", "--timeline", "A.KX"}, {"--fps", "5", "A.KX"}, {"--timeline", "--tick", "0", "A.KX"}}) {
    Result r = info(args);
    EXPECT_EQ(r.status, 64) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace kinetor::cli
