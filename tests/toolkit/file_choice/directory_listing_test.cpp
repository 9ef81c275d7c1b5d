/*
 * Checks how a DOS-style directory listing becomes a list of file names. The first two tests take
 * the text steps alone: building the command line and reading a name out of one listing line. The
 * others call ListFiles on real files, with relative names that resolve in the current directory,
 * and look at the caller's vector, the count and what is left on disk. Entries are stored from
 * index 1, so slot 0 stays the caller's own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "standing_things.h"
#include "temp_dir.h"
#include "toolkit/file_choice/listing_lines.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The parts are joined with nothing put between them, so a path to a folder has to bring its own
// backslash. A path of blanks only becomes empty, which gives the same line as no path.
TEST(ListingCommandLine, JoinsPathMaskAndRedirection) {
  struct Case {
    std::string path;
    std::string mask;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"", "*.HTM", "DIR *.HTM>DIR.TMP"},
      {"A:  ", "*.HTM", "DIR A:*.HTM>DIR.TMP"},
      {"DATA\\", "*.DBF", "DIR DATA\\*.DBF>DIR.TMP"},
      // Only the path loses its trailing spaces; its leading ones and the mask stay.
      {"  A:", "*.HTM ", "DIR   A:*.HTM >DIR.TMP"},
      {"   ", "*.*", "DIR *.*>DIR.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + "|" + c.mask);
    EXPECT_EQ(listing_command_line(c.path, c.mask), c.line);
  }
}

TEST(ListingLine, NamesComeFromTheColumns) {
  // The name is taken from columns 1 to 8 and the extension from 10 to 12: "File not found" splits
  // into "File not" and "fou". A "<DIR" marks a folder only from column 14, so the "X" line, where
  // it starts in column 13, is still a file. nullopt means that the line gives no name, as with
  // each line here that begins with a blank.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"INDEX    HTM         1,234 05-31-94   6:22a", "INDEX.HTM"},
      {"BOOKMA~1 HTM        12,345 05-31-94   6:22a", "BOOKMA~1.HTM"},
      {"README                   0 05-31-94   6:22a", "README"},
      {"A", "A"},
      {"AB       C", "AB.C"},
      {"X        Y  <DIR", "X.Y"},
      // No line is recognised by its words: one that passes the column tests is a name.
      {"File not found", "File not.fou"},
      {" Volume in drive C has no label", std::nullopt},
      {" Directory of C:\\TMP", std::nullopt},
      {"        3 file(s)         54,645 bytes", std::nullopt},
      {" File not found", std::nullopt},
      {"", std::nullopt},
      {".            <DIR>         05-31-94   6:22a", std::nullopt},
      {"..           <DIR>         05-31-94   6:22a", std::nullopt},
      {"DATA         <DIR>         05-31-94   6:22a", std::nullopt},
      {"DATA     OLD <DIR>", std::nullopt},
      // Names only, never paths.
      {"..\\X     HTM", std::nullopt},
      {"C:X      HTM", std::nullopt},
      {"A/B      HTM", std::nullopt},
      {"AB       H\tM", std::nullopt},
      {"AB\x7F     HTM", std::nullopt},
  };
  for (const auto& [line, name] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(name_from_listing_line(line), name);
  }
}

class ListFilesTest : public ::testing::Test {
 protected:
  ListFilesTest() { platform::install_headless(); }

  testing::ScopedTempDir directory_;
};

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ListFilesTest, StoresTheNamesFromIndexOneAndLeavesTheRest) {
  write_file("index.htm", "a");
  write_file("bookmarks.html", "b");
  write_file("notes.txt", "c");
  fs::create_directory("pages.htm");
  std::vector<std::string> names = {"zero", "one", "two", "three", "four"};
  std::int16_t count = -1;

  ListFiles("", "*.HTM", names, count);

  ASSERT_EQ(count, 2);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "zero");
  // The mask is compared with the short names: "bookmarks.html" becomes BOOKMA~1.HTM, with its
  // extension cut to three places, and so matches "*.HTM". The folder pages.htm fits the mask too
  // but is left out.
  EXPECT_EQ(sorted({names[1], names[2]}), (std::vector<std::string>{"BOOKMA~1.HTM", "INDEX.HTM"}));
  EXPECT_EQ(names[3], "three");
  EXPECT_EQ(names[4], "four");
  EXPECT_FALSE(fs::exists("DIR.TMP"));
}

TEST_F(ListFilesTest, AnEmptyListingGivesCountZeroAndTouchesNothing) {
  write_file("notes.txt", "c");
  const std::vector<std::string> before = {"zero", "one", "two"};
  std::vector<std::string> names = before;
  std::int16_t count = 7;

  ListFiles("", "*.HTM", names, count);

  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, before);
  EXPECT_FALSE(fs::exists("DIR.TMP"));
}

// The listing file is the run's own: whatever stands under its name, in any
// letter case, is left as it is and the run stops, naming it.
TEST_F(ListFilesTest, AnythingUnderTheListingFileNameStopsTheRunUntouched) {
  write_file("index.htm", "a");
  for (const char* name : {"DIR.TMP", "dir.tmp", "Dir.Tmp"}) {
    for (const testing::Thing thing : testing::kEveryThing) {
      SCOPED_TRACE(std::string(name) + " as " + testing::thing_name(thing));
      testing::make_thing(thing, fs::current_path() / name);
      const std::string before = testing::record_of(name);
      std::vector<std::string> names = {"zero", "one"};
      std::int16_t count = 7;

      const platform::FatalError error =
          testing::fatal_error_of([&] { ListFiles("", "*.*", names, count); });

      EXPECT_EQ(error.code(), platform::ErrorCode::kWorkFileNameInUse);
      // The error gives the listing file's own spelling, even when the thing on disk is "dir.tmp".
      EXPECT_EQ(error.file_name(), "DIR.TMP");
      EXPECT_EQ(testing::record_of(name), before);
      EXPECT_EQ(count, 7);
      // Clears the name for the next kind of thing. remove_all takes folders with their contents,
      // removes a link rather than its target, and does not fail when the path is missing.
      fs::remove_all(name);
      fs::remove_all("elsewhere");
    }
  }
}

// Only files can be picked and opened: a FIFO would hang the open, a link to
// nothing would fail it.
TEST_F(ListFilesTest, ListsFilesAndLinksToFilesOnly) {
  write_file("index.htm", "a");
  testing::make_thing(testing::Thing::kLinkToFile, fs::current_path() / "LINKED.HTM");
  testing::make_thing(testing::Thing::kDanglingLink, fs::current_path() / "GONE.HTM");
  testing::make_thing(testing::Thing::kFifo, fs::current_path() / "PIPE.HTM");
  std::vector<std::string> names(1);
  std::int16_t count = 0;

  ListFiles("", "*.HTM", names, count);

  ASSERT_EQ(count, 2);
  EXPECT_EQ(sorted({names[1], names[2]}), (std::vector<std::string>{"INDEX.HTM", "LINKED.HTM"}));
}

// A folder whose name holds a line end and a listing line of its own: the
// listing still names only the folder's own files.
TEST_F(ListFilesTest, AFolderNameWithALineEndAddsNoEntry) {
  write_file("X.HTM", "the parent's file");
  // Printed as it stands, this name would put "..\X     HTM" on a line by itself, with HTM in the
  // extension columns, and so point at the parent's X.HTM.
  const fs::path folder = fs::current_path() / "w\r\n..\\X     HTM\r\n";
  fs::create_directory(folder);
  write_file(folder / "OWN.HTM", "own");
  fs::current_path(folder);
  std::vector<std::string> names(1);
  std::int16_t count = 0;

  ListFiles("", "*.HTM", names, count);
  // Goes back before the assertions, as a failed ASSERT leaves the test at once and X.HTM is read
  // relative to the parent.
  fs::current_path(folder.parent_path());

  ASSERT_EQ(count, 1);
  EXPECT_EQ(names[1], "OWN.HTM");
  EXPECT_EQ(read_file("X.HTM"), "the parent's file");
}

TEST_F(ListFilesTest, GrowsAListThatIsTooShort) {
  for (const char* name : {"a.htm", "b.htm", "c.htm"}) write_file(name, "x");
  std::vector<std::string> names = {"zero"};
  std::int16_t count = 0;

  ListFiles("", "*.HTM", names, count);

  ASSERT_EQ(count, 3);
  // One slot grows to four: the untouched slot 0 plus one for each file, with none to spare.
  EXPECT_EQ(names, (std::vector<std::string>{"zero", "A.HTM", "B.HTM", "C.HTM"}));
}

TEST_F(ListFilesTest, ListsTheDirectoryThePathNames) {
  fs::create_directory("data");
  write_file("data/table.dbf", "x");
  write_file("here.dbf", "x");
  write_file("page.htm", "x");
  std::vector<std::string> names(1);
  std::int16_t count = 0;

  ListFiles("DATA\\", "*.DBF", names, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(names[1], "TABLE.DBF");

  // A bare drive, once its blanks are cut, lists the current directory. The vector is used again,
  // so PAGE.HTM has to replace TABLE.DBF in slot 1.
  ListFiles("A:  ", "*.HTM", names, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(names[1], "PAGE.HTM");
  EXPECT_FALSE(fs::exists("DIR.TMP"));
  EXPECT_FALSE(fs::exists("data/DIR.TMP"));
}

TEST_F(ListFilesTest, PathAndMaskReachNoShell) {
  // x and y are witnesses: a shell given a path such as "x|rm y;" would delete y. As plain text
  // the cases below name no folder or file here, so their count has to be 0.
  write_file("y", "keep me");
  write_file("x", "keep me too");
  write_file("page.htm", "x");
  struct Case {
    std::string path;
    std::string mask;
  };
  const std::vector<Case> cases = {
      {"x;rm -rf y ", "*.HTM"}, {"", "$(rm y)*.HTM"},       {"", "`rm y`*.HTM"},
      {"x|rm y;", "*.HTM"},     {"x&&rm y&&", "*.HTM"},     {"x>y ", "*.HTM"},
      {"x >y", "*.HTM"},        {"\"x\";rm y;\"", "*.HTM"}, {"'x';rm y;'", "*.HTM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + "|" + c.mask);
    std::vector<std::string> names = {"zero", "one"};
    std::int16_t count = 5;
    ListFiles(c.path, c.mask, names, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"zero", "one"}));
    EXPECT_EQ(read_file("y"), "keep me");
    EXPECT_EQ(read_file("x"), "keep me too");
    EXPECT_FALSE(fs::exists("DIR.TMP"));
  }
  // A ">" in the mask makes no file either; DOS compares only three places of
  // the extension, so "*.HTM>y" still lists the page.
  std::vector<std::string> names = {"zero"};
  std::int16_t count = 0;
  ListFiles("", "*.HTM>y", names, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(read_file("y"), "keep me");

  // Reads the directory itself, which also brings out a file under a name that no check above asks
  // for.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(".")) left.push_back(entry.path().filename());
  EXPECT_EQ(sorted(left), (std::vector<std::string>{"page.htm", "x", "y"}));
}

TEST_F(ListFilesTest, TheCountStopsAtTheLargest16BitNumber) {
  constexpr int kFiles = 32768;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    // One letter and seven digits fill the eight places of a DOS name exactly, so no name is
    // shortened; with the terminator that is 9 of the 16 bytes.
    std::snprintf(name, sizeof name, "F%07d", i);
    write_file(name, "");
  }
  std::vector<std::string> names(1);
  std::int16_t count = 0;

  ListFiles("", "F*", names, count);

  EXPECT_EQ(count, 32767);
  // Slot 0 plus 32767 names. File i goes to slot i + 1, so names[32767] is F0032766 and the last
  // file, F0032767, is left out.
  ASSERT_EQ(names.size(), 32768u);
  EXPECT_EQ(names[1], "F0000000");
  EXPECT_EQ(names[32767], "F0032766");
  EXPECT_FALSE(fs::exists("DIR.TMP"));
}

}  // namespace
}  // namespace kalvent::toolkit
