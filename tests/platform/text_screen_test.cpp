/*
 * Checks an 80 by 25 text screen through its raw memory, its cursor and its record of changes. A
 * test places the cursor with locate(), writes, then reads the result back. Two ways of counting
 * meet here: locate(), row() and column() count from 1, while row_text(), char_at() and
 * attribute_at() count from 0, the last two with the column first.
 */
#include <gtest/gtest.h>

#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {
namespace {

TEST(TextScreen, StartsBlankInLightGreyOnBlackWithCursorHome) {
  TextScreen screen;
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.attribute(), 0x07);
  EXPECT_EQ(screen.row_text(0), std::string(80, ' '));
  EXPECT_EQ(screen.attribute_at(79, 24), 0x07);
}

TEST(TextScreen, CellsLieAtRowTimes160PlusColumnTimes2) {
  TextScreen screen;
  screen.set_colour(kYellow, kBlue);
  screen.locate(3, 5);
  screen.write("A");
  // Row 3, column 5 is row 2, column 4 from zero: byte 2 * 160 + 4 * 2 = 328 holds the character
  // and byte 329 the attribute, 0x1E for yellow on blue.
  EXPECT_EQ(screen.memory()[2 * 160 + 4 * 2], 'A');
  EXPECT_EQ(screen.memory()[2 * 160 + 4 * 2 + 1], 1 * 16 + 14);
}

TEST(TextScreen, ClearBlanksInCurrentColourAndHomesCursor) {
  TextScreen screen;
  screen.locate(10, 10);
  screen.write("xyz");
  screen.set_colour(kWhite, kRed);
  screen.clear();
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row_text(9), std::string(80, ' '));
  EXPECT_EQ(screen.attribute_at(40, 12), make_attribute(kWhite, kRed));
}

TEST(TextScreen, WriteInPlaceLeavesCursorAfterText) {
  TextScreen screen;
  screen.locate(4, 10);
  screen.write("abc");
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 13);
  screen.write("d");
  EXPECT_EQ(screen.row_text(3).substr(9, 4), "abcd");
}

TEST(TextScreen, WriteLineMovesToColumnOneOfNextRow) {
  TextScreen screen;
  screen.locate(4, 10);
  screen.write_line("abc");
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.column(), 1);
}

TEST(TextScreen, LocateRowKeepsColumn) {
  TextScreen screen;
  screen.locate(2, 30);
  screen.locate_row(7);
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.column(), 30);
}

TEST(TextScreen, WritePastColumn80GoesOnAtColumnOneOfNextRow) {
  TextScreen screen;
  screen.locate(2, 79);
  screen.write("abcd");
  EXPECT_EQ(screen.char_at(78, 1), 'a');
  EXPECT_EQ(screen.char_at(79, 1), 'b');
  EXPECT_EQ(screen.char_at(0, 2), 'c');
  EXPECT_EQ(screen.char_at(1, 2), 'd');
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 3);
}

// The 80th character already uses up the row, so the line end must not add a second move: the
// cursor goes from row 2 to row 3, not to row 4.
TEST(TextScreen, FullRowThenLineEndMovesOneRowOnly) {
  TextScreen screen;
  screen.locate(2, 1);
  screen.write_line(std::string(80, '-'));
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row_text(2), std::string(80, ' '));
}

TEST(TextScreen, WritingALineOnRow25DoesNotScroll) {
  TextScreen screen;
  screen.locate(1, 1);
  screen.write("top");
  screen.locate(25, 1);
  screen.write_line("bottom");
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row_text(0).substr(0, 3), "top");
  EXPECT_EQ(screen.row_text(24).substr(0, 6), "bottom");
}

TEST(TextScreen, WritesOutsideTheScreenAreClipped) {
  TextScreen screen;
  const auto before = screen.row_text(24);
  screen.locate(25, 78);
  screen.write("abcdef");  // the rest would be on row 26
  EXPECT_EQ(screen.row_text(24).substr(77), "abc");
  for (const auto& [row, column] : {std::pair{0, 5}, {26, 1}, {-3, 2}, {5, 0}, {5, -10}}) {
    // A new screen for each position: all 25 rows must stay blank, so a clipped write may not be
    // moved to the nearest edge either.
    TextScreen other;
    other.locate(row, column);
    other.write("x");
    for (int y = 0; y < kRows; ++y) EXPECT_EQ(other.row_text(y), std::string(80, ' '));
  }
  // The 96 bytes after the visible 4000 are never written by text output.
  for (std::size_t i = 4000; i < kScreenMemoryBytes; ++i) EXPECT_EQ(screen.memory()[i], 0);
}

TEST(TextScreen, ForegroundAloneKeepsBackground) {
  TextScreen screen;
  screen.set_colour(kYellow, kBlue);
  screen.set_foreground(kWhite);
  EXPECT_EQ(screen.foreground(), kWhite);
  EXPECT_EQ(screen.background(), kBlue);
  screen.set_colour(kLightGrey, kBlack);
  EXPECT_EQ(screen.attribute(), 0x07);
}

TEST(TextScreen, ControlCodesAreStoredAsGlyphs) {
  TextScreen screen;
  screen.locate(1, 1);
  screen.write(std::string("\r\n\x07\x08\t", 5));
  EXPECT_EQ(screen.row_text(0).substr(0, 5), std::string("\r\n\x07\x08\t", 5));
  // Five codes fill five cells, so the cursor goes from column 1 to 6; carriage return, line feed,
  // backspace and tab do not move it in their usual way.
  EXPECT_EQ(screen.column(), 6);
}

// After the last pass the cell shows 'a' again, just as when clear_changes() ran. Comparing start
// and end would find nothing, so the record has to mark the cell as changed and keep 0xFE, the
// character it alternated with.
TEST(TextScreen, RecordsTheOtherFaceOfACellWrittenOverAndOver) {
  TextScreen screen;
  screen.locate(7, 22);
  screen.write("a");
  screen.clear_changes();
  for (int i = 0; i < 3; ++i) {
    screen.locate(7, 22);
    screen.write_line("\xFE");
    screen.locate(7, 22);
    screen.write_line("a");
  }
  const int cell = 6 * 80 + 21;
  EXPECT_TRUE(screen.changes().changed.test(cell));
  EXPECT_EQ(screen.changes().previous[cell] & 0xFF, 0xFE);
  EXPECT_EQ(screen.char_at(21, 6), 'a');
  EXPECT_EQ(screen.changes().changed.count(), 1u);
}

}  // namespace
}  // namespace kalvent::platform
