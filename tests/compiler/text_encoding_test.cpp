/*
 * Checks that setAuthorName fills its twenty-byte field with complemented characters and plain
 * zeros behind them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/compiler.h"

namespace kinetor::compiler {
namespace {

std::string complemented(std::string text) {
  for (char& c : text) c = static_cast<char>(~c);
  return text;
}

TEST(SetAuthorName, CutsToTwentyComplementsAndPadsWithZero) {
  auto state = std::make_unique<CompilerState>();
  setAuthorName(*state, "A. Uthor with a long name");
  const std::string twenty = complemented("A. Uthor with a long");
  EXPECT_EQ(std::string(state->authorName.begin(), state->authorName.end()), twenty);
  // The same record is used again, so the 17 zeros also show that nothing of the longer name
  // before stays behind.
  setAuthorName(*state, "Ann");
  EXPECT_EQ(std::string(state->authorName.begin(), state->authorName.end()),
            complemented("Ann") + std::string(17, '\0'));
  setAuthorName(*state, "");
  EXPECT_EQ(std::string(state->authorName.begin(), state->authorName.end()), std::string(20, '\0'));
}

}  // namespace
}  // namespace kinetor::compiler
