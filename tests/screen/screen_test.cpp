/*
 * Exercises the console helpers. SetColor turns a letter spec into one of the session palette's
 * five styles and saves or restores styles on ColorStack. LocateInWindow, FirstRow, FirstColumn
 * and LastColumn position relative to the current window, and DrawFrame and ScrollRegion draw and
 * move cells. Each case works on the test host's console and reads cells, the cursor and the
 * current attribute back. Positioning and framing follow whatever box CurrentWindow holds, which
 * the cases set directly, and depth 0 means no window is open.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "session/session.h"
#include "support/program_state.h"
#include "support/screen_grid.h"
#include "support/test_host.h"

namespace {

// A palette whose five styles all differ, so that every choice shows.
constexpr std::array<ColorPair, 5> kDistinctPalette{{{15, 1}, {7, 2}, {0, 3}, {1, 4}, {2, 5}}};
// Each attribute is the pair's background times 16 plus its foreground, so {7, 2} gives 0x27.
constexpr unsigned char kStyleAttr[5] = {0x1F, 0x27, 0x30, 0x41, 0x52};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { session.colorPalette = kDistinctPalette; }

  ScopedProgramState programState_;
  ScopedHost host_;
  Console& screen_ = host_.console;
};

// Letters are read regardless of case and unknown ones are ignored. u gives style 4 whatever else
// is there, r with n gives 3, r alone gives 2, n alone gives 1, and anything else gives 0.
TEST_F(ScreenTest, SetColorChoosesTheStyleByLetters) {
  const struct {
    const char* spec;
    int style;
  } cases[] = {
      {"h", 0},   {"n", 1},  {"r", 2},   {"u", 4},  {"RN", 3},  {"rn", 3},
      {"URN", 4}, {"rh", 2}, {"xyz", 0}, {"Nu", 4}, {" n ", 1},
  };
  for (const auto& c : cases) {
    // Starting from style 2 makes a spec that changed nothing stand out, except where 2 is the
    // expected result.
    currentColorStyle = 2;
    SetColor(c.spec);
    EXPECT_EQ(currentColorStyle, c.style) << c.spec;
    EXPECT_EQ(screen_.attribute(), kStyleAttr[c.style]) << c.spec;
    EXPECT_EQ(ColorStack, "") << c.spec;
  }
}

// A blank spec differs from unknown letters: xyz picks style 0, while a blank spec keeps both the
// style and an attribute set outside SetColor.
TEST_F(ScreenTest, BlankSpecChangesNothing) {
  SetColor("n");
  screen_.SetAttribute(0x4E);
  for (const char* spec : {"", "   "}) {
    SetColor(spec);
    EXPECT_EQ(currentColorStyle, 1);
    EXPECT_EQ(screen_.attribute(), 0x4E);
    EXPECT_EQ(ColorStack, "");
  }
}

// A plus pushes the current style, one byte each, before the letters apply. A minus pops the last
// saved style back.
TEST_F(ScreenTest, ColorStackSavesAndRestoresStyles) {
  SetColor("n");
  SetColor("+r");
  EXPECT_EQ(ColorStack, std::string(1, '\1'));
  SetColor("+u");
  EXPECT_EQ(ColorStack, std::string("\1\2", 2));
  SetColor("-");
  EXPECT_EQ(currentColorStyle, 2);
  SetColor("-");
  EXPECT_EQ(currentColorStyle, 1);
  EXPECT_EQ(screen_.attribute(), kStyleAttr[1]);
  EXPECT_EQ(ColorStack, "");

  SetColor("+-");  // save and restore at once
  EXPECT_EQ(currentColorStyle, 1);
  EXPECT_EQ(ColorStack, "");

  SetColor("-");  // nothing saved: style 0
  EXPECT_EQ(currentColorStyle, 0);
  EXPECT_EQ(screen_.attribute(), kStyleAttr[0]);
}

// A component of 16 or more leaves that half of the current attribute alone. Starting from 0x5C,
// style 1's {16, 2} keeps foreground C and sets background 2, giving 0x2C. Style 2's {4, 99} then
// keeps background 2 and sets foreground 4, giving 0x24.
TEST_F(ScreenTest, PaletteEntryOf16OrMoreKeepsThatComponent) {
  session.colorPalette[1] = {16, 2};
  session.colorPalette[2] = {4, 99};
  screen_.SetAttribute(0x5C);
  SetColor("n");
  EXPECT_EQ(screen_.attribute(), 0x2C);
  SetColor("r");
  EXPECT_EQ(screen_.attribute(), 0x24);
}

// Inside a window, positions count from its top-left corner, so (3, 5) in the box at row 10,
// column 20 lands on row 13, column 25. FirstRow and FirstColumn are one past the top and left
// edges and LastColumn one before the right, which keeps them inside the border.
TEST_F(ScreenTest, PositionsAreRelativeToTheCurrentWindow) {
  LocateInWindow(3, 5);
  EXPECT_EQ(screen_.CursorRow(), 3);
  EXPECT_EQ(screen_.CursorColumn(), 5);
  EXPECT_EQ(FirstRow(), 1);
  EXPECT_EQ(FirstColumn(), 1);
  EXPECT_EQ(LastColumn(), 80);

  CurrentWindow = {1, 10, 20, 15, 60};
  LocateInWindow(3, 5);
  EXPECT_EQ(screen_.CursorRow(), 13);
  EXPECT_EQ(screen_.CursorColumn(), 25);
  LocateInWindow(0, 0);  // the border's corner
  EXPECT_EQ(screen_.CursorRow(), 10);
  EXPECT_EQ(screen_.CursorColumn(), 20);
  EXPECT_EQ(FirstRow(), 11);
  EXPECT_EQ(FirstColumn(), 21);
  EXPECT_EQ(LastColumn(), 59);

  CurrentWindow.depth = 0;  // the box is ignored without an open window
  LocateInWindow(3, 5);
  EXPECT_EQ(screen_.CursorRow(), 3);
  EXPECT_EQ(LastColumn(), 80);
}

// Style 1 draws single lines, style 2 double lines and style 0 blanks. Every cell of the box,
// border and inside alike, takes the current colour, 0x30 from style r here, while the x's around
// it keep 0x07.
TEST_F(ScreenTest, DrawFrameDrawsEachStyleInTheCurrentColour) {
  const struct {
    int style;
    std::vector<std::string> rows;
  } cases[] = {
      {1, {"x┌────┐x", "x│    │x", "x│    │x", "x└────┘x"}},
      {2, {"x╔════╗x", "x║    ║x", "x║    ║x", "x╚════╝x"}},
      {0, {"x      x", "x      x", "x      x", "x      x"}},
  };
  for (const auto& c : cases) {
    screen_.SetAttribute(0x07);
    screen_.Clear();
    for (int row = 9; row <= 14; ++row) {
      screen_.MoveCursor(row, 19);
      screen_.Write("xxxxxxxx");
    }
    CurrentWindow = {1, 10, 20, 13, 25};
    SetColor("r");
    DrawFrame(c.style);
    EXPECT_EQ(TextGrid(screen_, 10, 19, 13, 26), c.rows) << "style " << c.style;
    EXPECT_EQ(AttrGrid(screen_, 9, 19, 14, 26, {{0x07, '.'}, {0x30, 'r'}}),
              (std::vector<std::string>{"........", ".rrrrrr.", ".rrrrrr.", ".rrrrrr.", ".rrrrrr.",
                                        "........"}))
        << "style " << c.style;
  }
}

// Border cells of an unknown style get character 0 while the single inside cell is still blanked.
TEST_F(ScreenTest, DrawFrameOfAnUnknownStyleUsesCharacterZero) {
  CurrentWindow = {1, 10, 20, 12, 22};
  DrawFrame(7);
  for (int row = 10; row <= 12; ++row) {
    EXPECT_EQ(screen_.ReadCell(row, 20).ch, 0);
    EXPECT_EQ(screen_.ReadCell(row, 21).ch, row == 11 ? ' ' : 0);
    EXPECT_EQ(screen_.ReadCell(row, 22).ch, 0);
  }
}

TEST_F(ScreenTest, DrawFrameStaysInsideNarrowBoxesAndNeedsAWindow) {
  screen_.Clear();
  DrawFrame(1);  // no window open
  EXPECT_EQ(screen_.RowText(1), std::string(80, ' '));

  // When left and right are the same column, the left-hand border characters remain, and nothing
  // reaches row 8 below the box.
  CurrentWindow = {1, 5, 80, 7, 80};  // one column wide, at the right edge
  DrawFrame(1);
  EXPECT_EQ(TextGrid(screen_, 5, 79, 8, 80), (std::vector<std::string>{" ┌", " │", " └", "  "}));

  CurrentWindow = {1, 3, 10, 3, 14};  // one row high: the bottom row wins
  DrawFrame(2);
  EXPECT_EQ(TextGrid(screen_, 3, 10, 3, 14)[0], "╚═══╝");
}

TEST_F(ScreenTest, ScrollRegionMovesOnlyTheRectangle) {
  for (int row = 1; row <= 6; ++row) {
    screen_.MoveCursor(row, 1);
    screen_.Write(std::string(6, static_cast<char>('0' + row)));
  }
  screen_.SetAttribute(0x70);
  // Arguments are one less than the rectangle's first and last row and
  // column, as the help viewer passes its window: rows 2-5, columns 2-5.
  ScrollRegion(1, 1, 4, 4, 1);
  // A positive count moves the rectangle's rows up: rows 2 to 4 now hold what rows 3 to 5 had. The
  // freed bottom row is blank in the current attribute 0x70, and the border rows and columns keep
  // their digits.
  EXPECT_EQ(TextGrid(screen_, 1, 1, 6, 6),
            (std::vector<std::string>{"111111", "233332", "344443", "455554", "5    5", "666666"}));
  EXPECT_EQ(screen_.ReadCell(5, 3).attr, 0x70);

  ScrollRegion(1, 1, 4, 4, 0);  // zero moves down one row
  EXPECT_EQ(TextGrid(screen_, 1, 1, 6, 6),
            (std::vector<std::string>{"111111", "2    2", "333333", "444444", "555555", "666666"}));

  ScrollRegion(1, 1, 4, 4, -4);  // a whole page blanks the rectangle
  EXPECT_EQ(TextGrid(screen_, 2, 2, 5, 5), (std::vector<std::string>(4, "    ")));
}

}  // namespace
