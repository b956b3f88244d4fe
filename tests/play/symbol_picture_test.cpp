#include "play/symbol_picture.h"

#include <gtest/gtest.h>

namespace kinetor::play {
namespace {

// 2x2: "ab" over "cd", all grey 0x010203 on 0x040506.
SymbolPicture square() {
  SymbolPicture picture{2, 2, {}};
  for (const char32_t c : {U'a', U'b', U'c', U'd'}) picture.cells.push_back({c, 0x010203, 0x040506});
  return picture;
}

std::string draw(const SymbolPicture* before, const SymbolPicture& after, ColourDepth colours = ColourDepth::TrueColour,
                 Placement place = {1, 1, 2, 2}) {
  std::string out;
  drawSymbols(before, after, place, colours, out);
  return out;
}

TEST(SymbolPicture, DrawsEveryCellOverNothingAndOnlyChangesOverAPicture) {
  const SymbolPicture before = square();
  SymbolPicture after = square();
  EXPECT_EQ(draw(nullptr, before), "\x1b[1;1H\x1b[38;2;1;2;3;48;2;4;5;6mab\x1b[2;1Hcd\x1b[0m");
  EXPECT_EQ(draw(&before, after), "");

  after.cells[3].symbol = U'\u2580';  // ▀, bottom right
  EXPECT_EQ(draw(&before, after), "\x1b[2;2H\x1b[38;2;1;2;3;48;2;4;5;6m\xe2\x96\x80\x1b[0m");

  // Neighbours go on without a cursor move; a colour is set only when it changes.
  after.cells[0].background = 0xFF0000;
  after.cells[1].background = 0xFF0000;
  after.cells[1].foreground = 0x000001;
  EXPECT_EQ(draw(&before, after),
            "\x1b[1;1H\x1b[38;2;1;2;3;48;2;255;0;0ma\x1b[38;2;0;0;1mb\x1b[2;2H\x1b[38;2;1;2;3;48;2;4;5;6m\xe2\x96\x80\x1b[0m");

  // Placed elsewhere, and over a picture of another size: all of it.
  const SymbolPicture wide{3, 1, {{U'x', 0, 0}, {U'y', 0, 0}, {U'z', 0, 0}}};
  EXPECT_EQ(draw(&before, wide, ColourDepth::TrueColour, {7, 4, 3, 1}), "\x1b[4;7H\x1b[38;2;0;0;0;48;2;0;0;0mxyz\x1b[0m");
}

TEST(SymbolPicture, ColoursInEachDepth) {
  const SymbolPicture one{1, 1, {{U'#', 196, 16}}};
  EXPECT_EQ(draw(nullptr, one, ColourDepth::Colours256), "\x1b[1;1H\x1b[38;5;196;48;5;16m#\x1b[0m");
  const SymbolPicture bright{1, 1, {{U'#', 9, 4}}};  // bright red on blue
  EXPECT_EQ(draw(nullptr, bright, ColourDepth::Colours16), "\x1b[1;1H\x1b[91;44m#\x1b[0m");
  const SymbolPicture dark{1, 1, {{U'#', 0, 15}}};  // black on white
  EXPECT_EQ(draw(nullptr, dark, ColourDepth::Colours16), "\x1b[1;1H\x1b[30;107m#\x1b[0m");
}

TEST(SymbolPicture, LinesForAPipe) {
  EXPECT_EQ(symbolLines(square(), ColourDepth::TrueColour),
            "\x1b[38;2;1;2;3;48;2;4;5;6mab\x1b[0m\n\x1b[38;2;1;2;3;48;2;4;5;6mcd");
}

}  // namespace
}  // namespace kinetor::play
