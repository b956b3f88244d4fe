/*
 * Checks how the words after the play command become options, or the one message that refuses
 * them. Each test hands its words to a helper that calls parsePlayArguments and returns the
 * verdict, the options and the error together. Accepted command lines are then checked field by
 * field, refused ones by the exact text of the message, so rewording a message means changing the
 * table here too.
 */
#include "play/play_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinetor::play {
namespace {

struct Parsed {
  bool ok;
  PlayCommandOptions options;
  std::string error;
};

Parsed parse(std::vector<std::string> words) {
  std::vector<char*> args;
  // The parser gets pointers into the strings of words, the by-value parameter, which stays
  // unchanged until the call is over. No program name comes first.
  for (std::string& word : words) args.push_back(word.data());
  Parsed parsed;
  parsed.ok = parsePlayArguments(args, parsed.options, parsed.error);
  return parsed;
}

TEST(PlayOptions, ReadsEveryOption) {
  // Mixes both ways to give a value, files between options, and a name after -- that is kept as a
  // file despite its leading dashes.
  const Parsed p = parse({"--fps", "25", "--tick=5", "--loop", "A.KX", "--exit-at-end", "--graphics", "sixel",
                          "--scale", "3", "B.KX", "--", "--C.KX"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.speed.fps, 25u);
  EXPECT_EQ(p.options.speed.tickMs, 5u);
  EXPECT_TRUE(p.options.loop);
  EXPECT_TRUE(p.options.exitAtEnd);
  EXPECT_EQ(p.options.graphics, GraphicsRequest::Sixel);
  EXPECT_EQ(p.options.scale, 3);
  EXPECT_EQ(p.options.files, (std::vector<std::string>{"A.KX", "B.KX", "--C.KX"}));
  EXPECT_FALSE(p.options.frame);
}

TEST(PlayOptions, Defaults) {
  const Parsed p = parse({"WALK.KX"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.options.speed.fps, 10u);
  EXPECT_EQ(p.options.speed.tickMs, 10u);
  EXPECT_EQ(p.options.graphics, GraphicsRequest::Auto);
  EXPECT_EQ(p.options.scale, 0);
  const Parsed frame = parse({"--frame", "12", "--scale", "fit", "WALK.KX"});
  ASSERT_TRUE(frame.ok);
  EXPECT_EQ(frame.options.frame, 12u);
  // The word fit and an absent --scale both end as 0, though a typed 0 is refused below.
  EXPECT_EQ(frame.options.scale, 0);
}

TEST(PlayOptions, UsageErrorsSayWhatWasWrong) {
  // The numbers sit just outside the ranges: 0 and 1001 for 1 to 1000, 0 and 17 for 1 to 16. An
  // empty value after = is a bad number, while a missing last word is a missing value; -5 is read
  // as the value of --tick, not as an option.
  const struct {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{}, "no KX file named"},
      {{"--loop"}, "no KX file named"},
      {{"--fps", "0", "A.KX"}, "--fps wants a whole number from 1 to 1000, not '0'"},
      {{"--fps", "1001", "A.KX"}, "--fps wants a whole number from 1 to 1000, not '1001'"},
      {{"--fps", "ten", "A.KX"}, "--fps wants a whole number from 1 to 1000, not 'ten'"},
      {{"--fps=", "A.KX"}, "--fps wants a whole number from 1 to 1000, not ''"},
      {{"A.KX", "--fps"}, "option '--fps' needs a value"},
      {{"--tick", "-5", "A.KX"}, "--tick wants a whole number from 1 to 1000, not '-5'"},
      {{"--graphics", "ascii", "A.KX"}, "--graphics takes auto, symbols, sixel or kitty, not 'ascii'"},
      {{"--scale", "0", "A.KX"}, "--scale takes fit or 1 to 16"},
      {{"--scale", "17", "A.KX"}, "--scale takes fit or 1 to 16"},
      {{"--frame", "0", "A.KX"}, "--frame takes a frame number from 1"},
      {{"--frame", "2", "A.KX", "B.KX"}, "--frame takes one KX file"},
      {{"--loop=yes", "A.KX"}, "option '--loop' takes no value"},
      {{"--speed", "2", "A.KX"}, "unknown option '--speed'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Parsed p = parse(c.words);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(PlayOptions, HelpNeedsNoFile) {
  const Parsed p = parse({"--help"});
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.options.help);
}

}  // namespace
}  // namespace kinetor::play
