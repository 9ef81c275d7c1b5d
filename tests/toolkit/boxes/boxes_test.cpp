/*
 * Draws boxes, field slots and text on a headless screen filled with dots, then reads the cells
 * back, so that a stray or missing character shows up as a difference. The fixture prepares the
 * screen, and the parameterised suites derive from it and run one test body over a table of cases.
 * Pictures are compared over the whole screen; the text tests also check colours and where the
 * cursor ends. Coordinates start at 1, on 80 columns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "screen_cells.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/boxes.h>

namespace kalvent::toolkit {
namespace {

using testing::Cells;
using testing::ColoursAt;

// A drawing on a screen of dots, and what a window of the screen shows after it.
struct PictureCase {
  const char* name;
  std::function<void()> draw;
  int top;   // first row of the window
  int left;  // first column of the window
  // Drawn in UTF-8 from top to bottom. An empty list means that the whole screen must still be
  // dots.
  std::vector<std::string> rows;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class BoxesTest : public ::testing::Test {
 protected:
  // machine_ is initialised before the body runs, so the screen exists when it is filled.
  BoxesTest() : machine_(platform::install_headless()) { testing::FillWithDots(machine_.screen); }
  platform::HeadlessMachine machine_;
};

class BoxPictures : public BoxesTest, public ::testing::WithParamInterface<PictureCase> {};

// Characters, not bytes: the box characters take three bytes in UTF-8.
int Length(const std::string& utf8) {
  int characters = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. The corner ╔ is E2 95 94:
  // only E2 passes the test, so it counts as 1.
  for (const char byte : utf8) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return characters;
}

TEST_P(BoxPictures, DrawExactlyTheWindowAndNothingElse) {
  const PictureCase& c = GetParam();
  c.draw();
  for (int row = 1; row <= platform::kRows; ++row) {
    std::string expected(80, '.');
    // Index of this screen row within the window; rows above or below it keep the expectation of
    // 80 dots.
    const int i = row - c.top;
    if (i >= 0 && i < static_cast<int>(c.rows.size())) {
      const std::string& window = c.rows[static_cast<std::size_t>(i)];
      // The slot at column 5 gives 4 dots, 6 characters and 81 - 5 - 6 = 70 dots. Counting bytes
      // would break this: five box characters at column 76 are 15 bytes, and 81 - 76 - 15 is
      // negative, which as a size becomes enormous.
      expected = std::string(static_cast<std::size_t>(c.left - 1), '.') + window +
                 std::string(static_cast<std::size_t>(81 - c.left - Length(window)), '.');
    }
    EXPECT_EQ(Cells(machine_.screen, row, 1, 80), expected) << "row " << row;
  }
}

// clang-format off
const PictureCase kPictures[] = {
    {"DoubleFrameLeavesItsInsideAlone", [] { DrawDoubleFrame(1, 1, 10, 5); }, 1, 1,
     {"╔════════╗",
      "║........║",
      "║........║",
      "║........║",
      "╚════════╝"}},
    {"DoubleFrameTwoColumnsWideHasOnlyCornersOnTopAndBottom", [] { DrawDoubleFrame(3, 2, 4, 5); }, 2, 3,
     {"╔╗",
      "║║",
      "║║",
      "╚╝"}},
    {"DoubleFrameTwoRowsHighHasNoSides", [] { DrawDoubleFrame(3, 2, 7, 3); }, 2, 3,
     {"╔═══╗",
      "╚═══╝"}},
    {"DoubleFrameIsCutAtTheRightAndBottomEdges", [] { DrawDoubleFrame(76, 23, 90, 30); }, 23, 76,
     {"╔════",
      "║....",
      "║...."}},
    {"DoubleFrameIsCutAtTheLeftAndTopEdges", [] { DrawDoubleFrame(-3, -2, 4, 3); }, 1, 1,
     {"...║",
      "...║",
      "═══╝"}},
    {"TitledBoxFillsColumnsLeftToRightMinusOne", [] { DrawTitledBox(10, 5, 20, 12, 1); }, 5, 10,
     {"┌────────┐",
      "│        │",
      "├────────┤",
      "│        │",
      "│        │",
      "│        │",
      "│        │",
      "└────────┘"}},
    {"TitledBoxWithNoTitleRowsHasTheSeparatorUnderTheTop", [] { DrawTitledBox(2, 2, 6, 5, 0); }, 2, 2,
     {"┌──┐",
      "├──┤",
      "│  │",
      "└──┘"}},
    {"TitledBoxTwoColumnsWideHasOnlyItsBorders", [] { DrawTitledBox(10, 5, 12, 8, 1); }, 5, 10,
     {"┌┐",
      "││",
      "├┤",
      "└┘"}},
    {"TitledBoxBottomEdgeOverwritesTheSeparator", [] { DrawTitledBox(10, 5, 14, 7, 1); }, 5, 10,
     {"┌──┐",
      "│  │",
      "└──┘"}},
    {"TitledBoxNarrowerThanTwoColumnsDrawsNothing", [] { DrawTitledBox(10, 5, 11, 8, 1); }, 1, 1, {}},
    {"TitledBoxIsCutAtTheRightAndBottomEdges", [] { DrawTitledBox(76, 23, 90, 30, 0); }, 23, 76,
     {"┌────",
      "├────",
      "│    "}},
    {"TitledBoxIsCutAtTheLeftEdge", [] { DrawTitledBox(-5, 1, 3, 3, 0); }, 1, 1,
     {"─┐",
      "─┤",
      "─┘"}},
    {"FieldSlotIsBracketsAroundBlanks", [] { DrawFieldSlot(5, 3, 4); }, 3, 5, {"[    ]"}},
    {"FieldSlotIsCutAtTheRightEdge", [] { DrawFieldSlot(77, 25, 10); }, 25, 77, {"[   "}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Geometry, BoxPictures, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoxesTest, BoxesDrawInTheCurrentColourAndLeaveIt) {
  machine_.screen.set_colour(platform::kYellow, platform::kBlue);
  DrawDoubleFrame(1, 1, 10, 5);
  DrawTitledBox(20, 1, 30, 5, 1);
  // In order: the frame's corner and right side, then the titled box's corner, separator and
  // bottom right corner. The box ends at column 29 because its right argument of 30 is one past
  // its last column.
  for (const auto& [row, column] : {std::pair{1, 1}, {3, 10}, {1, 20}, {3, 25}, {5, 29}}) {
    EXPECT_EQ(ColoursAt(machine_.screen, row, column), std::pair(14, 1)) << row << "," << column;
  }
  EXPECT_EQ(ColoursAt(machine_.screen, 3, 5), std::pair(7, 0)) << "the frame's inside is untouched";
  EXPECT_EQ(machine_.screen.foreground(), platform::kYellow);
  EXPECT_EQ(machine_.screen.background(), platform::kBlue);
}

struct CenteredCase {
  std::string text;
  int column;
};

class Centered : public BoxesTest, public ::testing::WithParamInterface<CenteredCase> {};

// The start is 40 less half the length: 5 characters give 37.5 and 10 give 35.
TEST_P(Centered, StartsAtTheEvenRoundedColumnAndLeavesTheCursorAfterTheText) {
  const CenteredCase& c = GetParam();
  PrintCentered(12, c.text);
  const int length = static_cast<int>(c.text.size());
  EXPECT_EQ(Cells(machine_.screen, 12, 1, 80),
            std::string(static_cast<std::size_t>(c.column - 1), '.') + c.text +
                std::string(static_cast<std::size_t>(81 - c.column - length), '.'));
  EXPECT_EQ(machine_.screen.row(), 12);
  EXPECT_EQ(machine_.screen.column(), c.column + length);
}

// 37.5 rounds up to 38, 36.5 down to 36; the empty text only places the cursor.
INSTANTIATE_TEST_SUITE_P(Lengths, Centered,
                         ::testing::Values(CenteredCase{"fives", 38}, CenteredCase{"sevenss", 36},
                                           CenteredCase{"tenletters", 35}, CenteredCase{"", 40}));

TEST_F(BoxesTest, CenteredTextTooLongForTheRowLosesItsFirstCharacterOnly) {
  // 79 characters start at column 0.5, which rounds to 0: off the screen.
  const std::string text = "x" + std::string(78, 'a');
  PrintCentered(3, text);
  // The x falls on column 0 and is dropped. The 78 letters after it fill columns 1 to 78, leaving
  // two dots.
  EXPECT_EQ(Cells(machine_.screen, 3, 1, 80), std::string(78, 'a') + "..");
  // The lost character must not turn up at the end of the row above either.
  EXPECT_EQ(Cells(machine_.screen, 2, 80, 1), ".");
}

struct FixedWidthCase {
  const char* name;
  int column;
  std::string text;
  float width;
  std::string written;  // from column
};

void PrintTo(const FixedWidthCase& c, std::ostream* out) { *out << c.name; }

class FixedWidth : public BoxesTest, public ::testing::WithParamInterface<FixedWidthCase> {};

TEST_P(FixedWidth, WritesTheTextFittedInItsColoursAndKeepsThem) {
  const FixedWidthCase& c = GetParam();
  // The background is passed before the foreground here, the reverse of set_colour.
  PrintFixedWidth(c.column, 4, platform::kBlue, platform::kYellow, c.text, c.width);
  const auto length = static_cast<int>(c.written.size());
  EXPECT_EQ(Cells(machine_.screen, 4, c.column, length), c.written);
  // Text that reaches column 80 has no cell to its right: from column 78, 3 characters give 81 and
  // the check is skipped.
  if (c.column + length <= 80) {
    EXPECT_EQ(Cells(machine_.screen, 4, c.column + length, 1), ".");
  }
  EXPECT_EQ(Cells(machine_.screen, 5, 1, 80), std::string(80, '.')) << "nothing wraps";
  // Padding blanks are covered too, since written includes them. With width 0 the loop does not
  // run.
  for (int column = c.column; column < c.column + length; ++column) {
    EXPECT_EQ(ColoursAt(machine_.screen, 4, column), std::pair(14, 1));
  }
  EXPECT_EQ(machine_.screen.foreground(), platform::kYellow);
  EXPECT_EQ(machine_.screen.background(), platform::kBlue);
  // The cursor moves to the start of the next row even when the text was cut or empty.
  EXPECT_EQ(machine_.screen.row(), 5) << "written as a line";
  EXPECT_EQ(machine_.screen.column(), 1);
}

// clang-format off
const FixedWidthCase kFixedWidths[] = {
    {"ShortTextIsPadded", 10, "ab", 5, "ab   "},
    {"LongTextIsCut", 10, "abcdefg", 5, "abcde"},
    {"WidthZeroWritesNothing", 10, "abc", 0, ""},
    {"WidthIsRoundedHalvesToEven", 10, "abcdefg", 2.5, "ab"},
    {"CutAtTheRightEdge", 78, "abcdefg", 6, "abc"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Widths, FixedWidth, ::testing::ValuesIn(kFixedWidths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalvent::toolkit
