// kalvent --in-place on files with nothing to clean, and --in-place=SUFFIX
// keeping the original as sed -i.bak does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"
#include "strip_reference.h"
#include "temp_dir.h"

namespace kalvent {
namespace {

using testing::read_file;
using testing::run_process;
using testing::write_file;

// One folder holding one link, each with a date, so cleaning changes this text and leaves one link
// and one folder to count.
const std::string kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
    "<DT><H3 ADD_DATE=\"1\">Folder</H3>\n<DL><p>\n"
    "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"3\">A</A>\n</DL><p>\n</DL><p>\n";

// Past the window a file is cleaned in, so it takes the streaming way.
std::string large_bookmarks() {
  std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  // Whole lines are added until the text reaches 614,400 bytes, so no tag is cut short.
  while (text.size() < 600 * 1024) {
    text += "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"3\" LAST_VISIT=\"4\">A</A>\n";
  }
  return text + "</DL><p>\n";
}

// Past the window too, with nothing to clean; `last_link` ends it.
std::string large_clean_bookmarks(const std::string& last_link) {
  std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  while (text.size() < 600 * 1024) text += "<DT><A HREF=\"http://a.example/\">A</A>\n";
  // The caller's link is the last one in the text: a date in it is the only thing to clean, found
  // after some 600 KB that match the output.
  return text + last_link + "</DL><p>\n";
}

// EXPECT, since gtest's ASSERT macros need a function that returns void. After a failed stat the
// caller gets a zeroed struct and goes on.
struct stat status_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// A time long past, so that any write would show.
void age(const std::string& path) {
  // The first entry is the access time, the second the modification time that the tests compare.
  const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives names in no set order, so they are sorted to compare equal to a
  // fixed list.
  std::ranges::sort(names);
  return names;
}

// gtest builds a new fixture for each test, but the cases looped over inside one test share its
// folder, so a case must not leave files that the next one would list.
class InPlaceBackup : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
  const std::string binary_ = KALVENT_BINARY;
};

TEST_F(InPlaceBackup, AFileWithNothingToCleanIsLeftAsItIsWithNoBackup) {
  struct Case {
    std::string text;
    std::string counts;
  };
  // The small one is cleaned in memory, the large one as a stream.
  const std::string large = large_clean_bookmarks("<DT><A HREF=\"http://b.example/\">B</A>\n");
  std::size_t links = 0;
  // The expected count is taken from the text itself. The blank in "<A " keeps "</A>" from
  // matching, and at + 1 moves past the last hit.
  for (std::size_t at = large.find("<A "); at != std::string::npos;
       at = large.find("<A ", at + 1)) {
    ++links;
  }
  const std::string large_links = std::to_string(links);
  ASSERT_GT(large.size(), 256u * 1024);
  for (const Case& c : std::vector<Case>{
           {testing::clean_by_rules(kBookmarks), "1 link and 1 folder in, 1 and 1 out"},
           {large, large_links + " links and 0 folders in, " + large_links + " and 0 out"}}) {
    // No suffix, a long one and a short one must all act alike when there is nothing to clean.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--in-place"}, {"--in-place=.bak"}, {"-i~"}}) {
      const std::string& clean = c.text;
      // The case rests on this: if the rules still changed the text, a rewrite would be right and
      // the checks below would mean nothing.
      ASSERT_EQ(testing::clean_by_rules(clean), clean);
      write_file("A.HTM", clean);
      // Aged after the write, which sets the time anew, and before the status that the run is
      // measured against.
      age("A.HTM");
      const struct stat before = status_of("A.HTM");
      std::vector<std::string> args{binary_};
      args.insert(args.end(), options.begin(), options.end());
      args.push_back("A.HTM");
      const auto result = run_process(args);
      SCOPED_TRACE(options[0] + " on " + std::to_string(clean.size()) + " bytes");
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "kalvent: A.HTM: unchanged, nothing to clean; " + c.counts + "\n")
          << options[0];
      const struct stat after = status_of("A.HTM");
      // Inode and time are both needed: a cleaned copy renamed over the file would change the
      // inode, while writing into the file would keep the inode and change its time.
      EXPECT_EQ(after.st_ino, before.st_ino) << options[0];
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << options[0];
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << options[0];
      EXPECT_EQ(read_file("A.HTM"), clean);
      EXPECT_EQ(folder_names(), std::vector<std::string>{"A.HTM"}) << "no backup, no staging file";
    }
  }
}

TEST_F(InPlaceBackup, TheSuffixKeepsTheOriginalWholeBesideTheCleanedFile) {
  struct Case {
    std::string option;
    std::string backup;
    std::string text;
  };
  const std::string large = large_bookmarks();
  // One date, at the very end of a stream compared as it is written.
  const std::string one_date =
      large_clean_bookmarks("<DT><A HREF=\"http://b.example/\" ADD_DATE=\"3\">B</A>\n");
  for (const Case& c : std::vector<Case>{{"--in-place=.bak", "A.HTM.bak", kBookmarks},
                                         {"-i.orig", "A.HTM.orig", kBookmarks},
                                         {"-i~", "A.HTM~", large},
                                         {"--in-place=.bak", "A.HTM.bak", large},
                                         {"-i~", "A.HTM~", one_date}}) {
    // remove only returns false when there is no such file, as in the first case.
    std::filesystem::remove("A.HTM.bak");
    // With the suffix .bak this older backup must give way to the new one; with another suffix it
    // must still be there.
    write_file("A.HTM.bak", "an older backup");
    write_file("A.HTM", c.text);
    // Set outright, so the umask plays no part in the mode compared below.
    ASSERT_EQ(::chmod("A.HTM", 0600), 0);
    age("A.HTM");
    const struct stat original = status_of("A.HTM");
    const auto result = run_process({binary_, "--quiet", c.option, "A.HTM"});
    EXPECT_EQ(result.status, 0) << c.option << result.err;
    EXPECT_EQ(read_file("A.HTM"), testing::clean_by_rules(c.text)) << c.option;
    EXPECT_EQ(read_file(c.backup), c.text) << c.option;
    // The backup is the original file itself: its inode, mode and time.
    const struct stat backup = status_of(c.backup);
    EXPECT_EQ(backup.st_ino, original.st_ino) << c.option;
    EXPECT_EQ(backup.st_mode, original.st_mode) << c.option;
    EXPECT_EQ(backup.st_mtim.tv_sec, original.st_mtim.tv_sec) << c.option;
    // The cleaned file is a new inode, so its permissions must have been carried over. The mask
    // drops the file type bits that st_mode also holds.
    EXPECT_EQ(status_of("A.HTM").st_mode & 0777, 0600u) << c.option;
    std::vector<std::string> expected{"A.HTM", c.backup};
    // For "-i~" the folder holds A.HTM, A.HTM~ and the untouched A.HTM.bak; for ".bak" the backup
    // is that file, and listing it twice would fail.
    if (c.backup != "A.HTM.bak") expected.push_back("A.HTM.bak");
    std::ranges::sort(expected);
    EXPECT_EQ(folder_names(), expected) << c.option << ": no staging file left";
    // Otherwise A.HTM.orig, say, would turn up in the listing of the "-i~" case after it.
    std::filesystem::remove(c.backup);
  }
}

// A bad suffix has to be refused before any file is touched: exit status 2, the old bytes, and
// nothing new in the folder.
TEST_F(InPlaceBackup, ASuffixThatLeavesTheFolderOrIsEmptyIsAUsageError) {
  struct Case {
    std::string option;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"--in-place=", "--in-place=SUFFIX needs a SUFFIX that is not empty"},
           {"--in-place=/x", "--in-place=SUFFIX cannot hold '/': the backup stays beside its file"},
           {"-i.d/x", "--in-place=SUFFIX cannot hold '/': the backup stays beside its file"}}) {
    write_file("A.HTM", kBookmarks);
    const auto result = run_process({binary_, c.option, "A.HTM"});
    EXPECT_EQ(result.status, 2) << c.option;
    // Just the first line is compared, so more text may follow it. Without a newline find gives
    // npos, and substr takes the whole text.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "kalvent: " + c.message) << c.option;
    EXPECT_EQ(read_file("A.HTM"), kBookmarks) << c.option;
    EXPECT_EQ(folder_names(), std::vector<std::string>{"A.HTM"}) << c.option;
  }
}

}  // namespace
}  // namespace kalvent
