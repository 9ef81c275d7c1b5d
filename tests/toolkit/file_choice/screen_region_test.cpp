/*
 * Checks two toolkit calls against fixtures that start from a known state. The region tests fill a
 * headless screen with a pattern, switch to a second colour, call ClearRegion and then compare
 * cells and cursor position. The file tests build entries in a temporary directory, ask
 * FileHasContent for 1 or 0, and then confirm that the directory still holds what it did. Cell
 * checks use rows and columns counted from 1, as ClearRegion does.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include "in_child.h"
#include "standing_things.h"
#include "temp_dir.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {
namespace {

constexpr std::uint8_t kPatternAttribute =
    platform::make_attribute(platform::kYellow, platform::kBlue);

class ClearRegionTest : public ::testing::Test {
 protected:
  ClearRegionTest() : machine_(platform::install_headless()) {
    // Every cell shows "x" in yellow on blue, so blanked cells stand out.
    machine_.screen.set_colour(platform::kYellow, platform::kBlue);
    // Each row is located separately, so the fill does not depend on how the cursor moves after
    // column 80.
    for (int row = 1; row <= platform::kRows; ++row) {
      machine_.screen.locate(row, 1);
      machine_.screen.write(std::string(platform::kColumns, 'x'));
    }
    // The colour changes only after the fill, so a blanked cell differs from the pattern in both
    // character and attribute. Row 3, column 40 is the position expected when a call leaves the
    // cursor alone.
    machine_.screen.set_colour(platform::kRed, platform::kCyan);
    machine_.screen.locate(3, 40);
  }

  // char_at and attribute_at count from 0, x first, so row 5, column 1 is read as (0, 4).
  bool IsBlanked(int row, int column) const {
    const int x = column - 1;
    const int y = row - 1;
    return machine_.screen.char_at(x, y) == ' ' &&
           machine_.screen.attribute_at(x, y) ==
               platform::make_attribute(platform::kRed, platform::kCyan);
  }
  bool IsUntouched(int row, int column) const {
    return machine_.screen.char_at(column - 1, row - 1) == 'x' &&
           machine_.screen.attribute_at(column - 1, row - 1) == kPatternAttribute;
  }
  // ASSERT_TRUE leaves only this helper at the first wrong cell; the calling test goes on to its
  // cursor checks.
  void ExpectScreenUntouched() const {
    for (int row = 1; row <= platform::kRows; ++row) {
      for (int column = 1; column <= platform::kColumns; ++column) {
        ASSERT_TRUE(IsUntouched(row, column)) << "row " << row << ", column " << column;
      }
    }
  }

  platform::HeadlessMachine machine_;
};

TEST_F(ClearRegionTest, BlanksPickListFrameInCurrentColourWithRightEdgeExclusive) {
  // Arguments run left, top, right, bottom: columns 1 to 17 and rows 5 to 16, with the bottom row
  // included and the right column not.
  ClearRegion(1, 5, 18, 16);
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      const bool inside = row >= 5 && row <= 16 && column <= 17;
      if (inside) {
        EXPECT_TRUE(IsBlanked(row, column)) << "row " << row << ", column " << column;
      } else {
        EXPECT_TRUE(IsUntouched(row, column)) << "row " << row << ", column " << column;
      }
    }
  }
  EXPECT_EQ(machine_.screen.row(), 17);
  EXPECT_EQ(machine_.screen.column(), 1);
  EXPECT_EQ(machine_.screen.foreground(), platform::kRed);
  EXPECT_EQ(machine_.screen.background(), platform::kCyan);
}

TEST_F(ClearRegionTest, RightEqualToLeftWritesNothingButMovesTheCursor) {
  // The width is 10 - 10 = 0, yet rows 5 to 8 are still stepped through, which leaves the cursor
  // on row 9.
  ClearRegion(10, 5, 10, 8);
  ExpectScreenUntouched();
  EXPECT_EQ(machine_.screen.row(), 9);
  EXPECT_EQ(machine_.screen.column(), 1);
}

TEST_F(ClearRegionTest, TopBelowBottomWritesNothingAndKeepsTheCursor) {
  // With top 9 and bottom 8 there is no row to visit, so the cursor stays where the constructor
  // put it.
  ClearRegion(1, 9, 18, 8);
  ExpectScreenUntouched();
  EXPECT_EQ(machine_.screen.row(), 3);
  EXPECT_EQ(machine_.screen.column(), 40);
}

TEST_F(ClearRegionTest, SingleCell) {
  ClearRegion(80, 25, 81, 25);
  EXPECT_TRUE(IsBlanked(25, 80));
  EXPECT_TRUE(IsUntouched(25, 79));
  // A scroll would have carried the blanked cell up to here.
  EXPECT_TRUE(IsUntouched(24, 80));
  // Row 25 does not scroll: the cursor stays on it.
  EXPECT_EQ(machine_.screen.row(), 25);
  EXPECT_EQ(machine_.screen.column(), 1);
}

TEST_F(ClearRegionTest, RoundsPositionsHalvesToEven) {
  // Column 2.5 -> 2, width 4.5 - 2.5 = 2, rows 2.5 -> 2 to 3.5 -> 4.
  ClearRegion(2.5, 2.5, 4.5, 3.5);
  // Rounding halves upwards would start at row 3 and column 3, leaving row 2 and column 2
  // untouched, so these cells tell the two roundings apart.
  for (int row = 2; row <= 4; ++row) {
    EXPECT_TRUE(IsUntouched(row, 1)) << row;
    EXPECT_TRUE(IsBlanked(row, 2)) << row;
    EXPECT_TRUE(IsBlanked(row, 3)) << row;
    EXPECT_TRUE(IsUntouched(row, 4)) << row;
  }
  EXPECT_TRUE(IsUntouched(1, 2));
  EXPECT_TRUE(IsUntouched(5, 2));
  EXPECT_EQ(machine_.screen.row(), 5);
}

class FileHasContentTest : public ::testing::Test {
 protected:
  bool DirectoryIsEmpty() const { return std::filesystem::is_empty(dir_.path()); }

  testing::ScopedTempDir dir_;
};

TEST_F(FileHasContentTest, EmptyNameIsZeroAndCreatesNothing) {
  EXPECT_EQ(FileHasContent(""), 0);
  EXPECT_TRUE(DirectoryIsEmpty());
}

TEST_F(FileHasContentTest, MissingFileIsZeroAndLeavesNoFile) {
  EXPECT_EQ(FileHasContent("OUT.HTM"), 0);
  EXPECT_TRUE(DirectoryIsEmpty());
}

TEST_F(FileHasContentTest, EmptyFileIsZeroAndStays) {
  testing::write_file(dir_.path() / "OUT.HTM", "");
  EXPECT_EQ(FileHasContent("OUT.HTM"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "OUT.HTM"));
}

// The question only looks: whatever stands under the name stays as it was,
// and nothing is made where a link points.
TEST_F(FileHasContentTest, OnlyLooksAtWhatStandsUnderTheName) {
  // Every round reuses the same path, so each must clear it before the next thing is made.
  for (const testing::Thing thing : testing::kEveryThing) {
    SCOPED_TRACE(testing::thing_name(thing));
    const auto path = dir_.path() / "OUT.HTM";
    testing::make_thing(thing, path);
    const std::string before = testing::record_of(path);
    // Only a file, or a link that leads to one, counts as content; every other kind must give 0.
    const bool content = thing == testing::Thing::kFile || thing == testing::Thing::kLinkToFile;
    EXPECT_EQ(FileHasContent("out.htm"), content ? 1 : 0);
    EXPECT_EQ(testing::record_of(path), before);
    std::filesystem::remove_all(path);
    // remove_all does not follow symbolic links, so removing the path leaves a link's target
    // behind. On a path that does not exist it does nothing, so this is fine for kinds that make
    // no such entry.
    std::filesystem::remove_all(dir_.path() / "elsewhere");
  }
}

TEST_F(FileHasContentTest, FileWithContentIsOneAndUnchanged) {
  const std::string bytes = "<H3>x</H3>\r\n\x1A";
  testing::write_file(dir_.path() / "bookmark.htm", bytes);
  // Taken before the call: rewriting the same bytes would pass the content comparison but could
  // move this time.
  const auto written = std::filesystem::last_write_time(dir_.path() / "bookmark.htm");
  // DOS names find the host file whatever its case.
  EXPECT_EQ(FileHasContent("BOOKMARK.HTM"), 1);
  EXPECT_EQ(testing::read_file(dir_.path() / "bookmark.htm"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(dir_.path() / "bookmark.htm"), written);
  // One entry means that asking in capitals did not create a second file beside the lower-case
  // one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FileHasContentTest, OneByteIsContent) {
  testing::write_file(dir_.path() / "ONE.HTM", "a");
  EXPECT_EQ(FileHasContent("ONE.HTM"), 1);
  EXPECT_EQ(testing::read_file(dir_.path() / "ONE.HTM"), "a");
}

// Files that may not be written are looked at the same way, and both stay.
TEST_F(FileHasContentTest, ReadOnlyFilesAsAnOrdinaryUser) {
  testing::write_file(dir_.path() / "RO.HTM", "content");
  testing::write_file(dir_.path() / "EMPTY.HTM", "");
  for (const char* name : {"RO.HTM", "EMPTY.HTM"}) {
    // permissions() replaces the whole mode by default, so the owner loses write access too.
    std::filesystem::permissions(dir_.path() / name, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
  }
  // A privileged user can bypass permission bits, hence the switch to an ordinary user before the
  // checks. They return a message at the first mismatch, so a failure on RO.HTM hides the result
  // for EMPTY.HTM.
  const std::string report = testing::in_child([&] { testing::become_ordinary_user(dir_.path()); },
                                               [] {
                                                 if (FileHasContent("RO.HTM") != 1)
                                                   return std::string("RO.HTM has no content");
                                                 if (FileHasContent("EMPTY.HTM") != 0)
                                                   return std::string("EMPTY.HTM has content");
                                                 return std::string();
                                               });
  EXPECT_EQ(report, "");
  EXPECT_EQ(testing::read_file(dir_.path() / "RO.HTM"), "content");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "EMPTY.HTM"));
}

TEST_F(FileHasContentTest, FileInASubdirectoryByDosPath) {
  std::filesystem::create_directory(dir_.path() / "data");
  testing::write_file(dir_.path() / "data" / "T.HTM", "abc");
  // The literal holds one backslash, and the DOS separator must lead to the host's data directory.
  EXPECT_EQ(FileHasContent("data\\T.HTM"), 1);
  EXPECT_EQ(FileHasContent("data\\NONE.HTM"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "data" / "NONE.HTM"));
}

}  // namespace
}  // namespace kalvent::toolkit
