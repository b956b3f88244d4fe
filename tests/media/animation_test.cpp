// An animation's timing, names, capacity and script, worked out by hand.
#include <gtest/gtest.h>

#include "media/animation_import.h"
#include "media/frame_timing.h"

namespace kinetor::media {
namespace {

TEST(FrameTiming, TimesBecomeHoldsWithinOneTick) {
  struct Case {
    std::vector<int> ms;
    kx::PlaySpeed speed;
    std::vector<std::uint64_t> ticks;
    std::vector<std::size_t> tooShort;
    std::uint32_t fpsToKeep;
  };
  const Case cases[] = {
      {{100, 150, 1000}, {10, 10}, {0, 5, 90}, {}, 0},
      // 105 ms is half a tick past the frame: the first rounds up, and the
      // second gives it back, 210 ms in all.
      {{105, 105}, {10, 10}, {1, 0}, {}, 0},
      // At 12 fps a frame is 83 1/3 ms: 100 ms leaves 16 2/3, two ticks, then
      // the rounding carried gives one, then two: 300 ms in all.
      {{100, 100, 100}, {12, 10}, {2, 1, 2}, {}, 0},
      {{50, 99, 100}, {10, 10}, {0, 0, 0}, {0, 1}, 20},
      {{40}, {10, 1}, {0}, {0}, 25},
      // 30 ms wants 33 1/3 frames a second: 34 keeps it, 33 would not.
      {{30, 100}, {10, 10}, {0, 0}, {0}, 34},
      // No time given is one frame time at any speed, 83 1/3 ms at 12 fps.
      {{kOneFrameTime, 150}, {12, 10}, {0, 7}, {}, 0},
  };
  for (const Case& c : cases) {
    const TimingPlan plan = planTiming(c.ms, c.speed);
    EXPECT_EQ(plan.holdTicks, c.ticks) << c.ms.front();
    EXPECT_EQ(plan.tooShort, c.tooShort) << c.ms.front();
    EXPECT_EQ(plan.fpsToKeep, c.fpsToKeep) << c.ms.front();
  }
}

TEST(FrameTiming, LongHoldsTakeSeveralWords) {
  EXPECT_TRUE(holdNumbers(0).empty());
  EXPECT_EQ(holdNumbers(6500), (std::vector<std::uint16_t>{6500}));
  EXPECT_EQ(holdNumbers(6501), (std::vector<std::uint16_t>{6500, 1}));
  EXPECT_EQ(wordsForImage(0), 1u);
  EXPECT_EQ(wordsForImage(6500), 3u);
  EXPECT_EQ(wordsForImage(13001), 7u);
}

TEST(ScreenNames, TheStemsFirstSixDosCharactersAndANumber) {
  const std::pair<const char*, const char*> rows[] = {
      {"walking_man", "WALKIN"}, {"my anim+1", "MY_ANI"}, {"a.b", "A_B"}, {"Run", "RUN"}};
  for (auto [stem, name] : rows) EXPECT_EQ(screenNameStem(stem), name) << stem;
  EXPECT_EQ(screenFileName("WALKIN", 1), "WALKIN01.SCI");
  EXPECT_EQ(screenFileName("RUN", 22), "RUN22.SCI");
  EXPECT_EQ(screenFilesNamed("> c\nTitle\n> c\nMEDIUM\r\nrun01\n> c\nRUN02\n.\n1 2\n.\n"),
            (std::vector<std::string>{"RUN01.SCI", "RUN02.SCI"}));
  EXPECT_EQ(screenFilesNamed("T\nSMALL\n\nX\n"), std::vector<std::string>{});
}

// An 80x50 image of one colour, its red `shade`.
AnimationImage small(std::uint8_t shade, int ms = 100, std::uint8_t green = 0) {
  auto picture = std::make_shared<RgbaImage>(80, 50);
  for (std::size_t i = 0; i < picture->rgba.size(); i += 4) {
    picture->rgba[i] = shade;
    picture->rgba[i + 1] = green;
    picture->rgba[i + 3] = 255;
  }
  return {"img" + std::to_string(shade), picture, nullptr, nullptr, ms};
}

AnimationSettings smallSettings() {
  AnimationSettings s;
  s.format = kx::Small;
  s.scriptStem = "walking_man";
  s.origin = "a.png, b.png";
  return s;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(AnimationPlan, RepeatedImagesAreStoredOnceAndShownAgain) {
  const AnimationPlan plan = planAnimation({small(255), small(0, 150), small(255, 70000)}, smallSettings());
  ASSERT_EQ(plan.error, "");
  EXPECT_EQ(plan.distinct, 2u);
  ASSERT_EQ(plan.screens.size(), 1u);
  EXPECT_EQ(plan.screens[0].name, "WALKIN01.SCI");
  EXPECT_EQ(text(plan.script),
            "walking_man\n"
            "SMALL\n"
            "WALKIN01\n"
            ".\n"
            "1 2 D5 1 D6500 D490\n"
            ".\n"
            "> made by kinetor import from a.png, b.png\n");
  // Fourteen slots stay empty: colour 0 is black, the images 1 and 2.
  const std::vector<std::uint8_t>& bytes = plan.screens[0].bytes;
  ASSERT_EQ(bytes.size(), kx::kScreenFileMinimumSize);
  EXPECT_EQ(std::vector<int>(bytes.begin() + 10, bytes.begin() + 19), (std::vector<int>{0, 0, 0, 63, 0, 0, 0, 0, 0}));
  EXPECT_EQ(plan.colours, 2);
  EXPECT_EQ(bytes[kx::kScreenFilePixelOffset], 1);
  EXPECT_EQ(bytes[kx::kScreenFilePixelOffset + 80], 0);   // image 2, black: entry 0 too
  EXPECT_EQ(bytes[kx::kScreenFilePixelOffset + 160], 0);  // an empty slot
}

TEST(AnimationPlan, AFullScreenTakesColourZeroAsAnyOther) {
  std::vector<AnimationImage> images;
  for (int i = 0; i < 16; ++i) images.push_back(small(static_cast<std::uint8_t>(17 * i + 10)));
  const AnimationPlan plan = planAnimation(images, smallSettings());
  ASSERT_EQ(plan.error, "");
  EXPECT_EQ(plan.screens[0].bytes[10], 2);  // red 10 in 6 bits, 2.47
  EXPECT_EQ(plan.screens[0].bytes[kx::kScreenFilePixelOffset], 0);
}

TEST(AnimationPlan, RefusesWhatAKxFileCannotHold) {
  // 352 different SMALL images fit, 353 do not.
  std::vector<AnimationImage> images;
  for (int i = 0; i < 353; ++i) images.push_back(small(static_cast<std::uint8_t>(i % 256), 100, static_cast<std::uint8_t>(i / 256)));
  AnimationPlan plan = planAnimation(images, smallSettings());
  EXPECT_EQ(plan.error, "the animation has 353 different images; a SMALL animation holds 352 (22 screens of 16): "
                        "use fewer frames (--frames A-B)");
  images.pop_back();
  EXPECT_EQ(planAnimation(images, smallSettings()).error, "");
  AnimationSettings medium = smallSettings();
  medium.format = kx::Medium;
  std::vector<AnimationImage> mediums;
  for (int i = 0; i < 89; ++i) {
    auto picture = std::make_shared<RgbaImage>(160, 100);
    picture->rgba[0] = static_cast<std::uint8_t>(i);
    mediums.push_back({"m", picture, nullptr, nullptr, 100});
  }
  EXPECT_NE(planAnimation(mediums, medium).error.find("a MEDIUM animation holds 88 (22 screens of 4): use fewer "
                                                       "frames (--frames A-B), or a smaller format with --resize"),
            std::string::npos);

  // 10,000 words fit: 4,999 holds of 6500 ticks (9,999 words) and one frame
  // word; ten more milliseconds add a hold, two words.
  std::vector<AnimationImage> timed{small(1, 100 + 4999 * 65000), small(2, 100)};
  EXPECT_EQ(planAnimation(timed, smallSettings()).error, "");
  timed[1].durationMs = 110;
  EXPECT_EQ(planAnimation(timed, smallSettings()).error,
            "the sequence takes 10,002 words, more than the 10,000 a KX file holds: use fewer frames (--frames A-B), "
            "or the images' own frame rate with --fps, which needs fewer holds");
}

TEST(AnimationPlan, WarnsOfShortImagesAndLongTitles) {
  AnimationSettings settings = smallSettings();
  settings.title = "a title of twenty-four ch";
  const AnimationPlan plan = planAnimation({small(1, 40), small(2)}, settings);
  ASSERT_EQ(plan.warnings.size(), 2u);
  EXPECT_EQ(plan.warnings[0], "img1 is shown for less than one frame time and will play longer; --fps 25 would keep its time");
  EXPECT_EQ(plan.warnings[1], "the title 'a title of twenty-four ch' is cut to its first 20 characters, "
                              "'a title of twenty-fo', all a KX file keeps");
  EXPECT_TRUE(text(plan.script).starts_with("a title of twenty-fo\nSMALL\n"));
}

}  // namespace
}  // namespace kinetor::media
