// The program run from scripts: kalvent INPUT OUTPUT, and its other arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "run_process.h"
#include "strip_reference.h"
#include "temp_dir.h"

namespace kalvent {
namespace {

using testing::read_file;
using testing::run_process;
using testing::write_file;

// One heading and two links, all with date attributes, so a run over it must report 2 link tags
// and 1 heading tags. The links differ in how many attributes follow the address.
const std::string kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
    "<DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\">Folder</H3>\n<DL><p>\n"
    "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"3\" LAST_VISIT=\"4\">A</A>\n"
    "<DT><A HREF=\"http://b.example/\" ADD_DATE=\"5\">B</A>\n</DL><p>\n</DL><p>\n";

// The tests use bare file names and ".", so they count on dir_ having made a fresh folder the
// current one before the test body runs.
class Batch : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
  const std::string binary_ = KALVENT_BINARY;
};

TEST_F(Batch, CleansInputIntoOutputAndReportsTheCounts) {
  write_file("bookmarks.html", kBookmarks);
  const auto result = run_process({binary_, "bookmarks.html", "clean.html"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file("clean.html"), testing::clean_by_rules(kBookmarks));
  EXPECT_EQ(result.err, "kalvent: cleaned 2 link tags and 1 heading tags\n");
  EXPECT_EQ(result.out, "") << "nothing is drawn";
  EXPECT_EQ(read_file("bookmarks.html"), kBookmarks);
  EXPECT_FALSE(std::filesystem::exists("kalvent.$$$"));
}

TEST_F(Batch, HelpAndVersionPrintAndSucceed) {
  const auto help = run_process({binary_, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("kalvent INPUT OUTPUT"), std::string::npos);
  const auto version = run_process({binary_, "--version"});
  EXPECT_EQ(version.status, 0);
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(version.out.rfind("kalvent ", 0), 0u);
}

TEST_F(Batch, OtherArgumentsPrintTheUsageAndFail) {
  // One name too few, one too many, and an option that is not known.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {binary_, "one"}, {binary_, "a", "b", "c"}, {binary_, "--bogus"}}) {
    const auto result = run_process(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
}

TEST_F(Batch, MissingInputIsAFatalErrorAndCreatesNothing) {
  const auto result = run_process({binary_, "NOPE.HTM", "OUT.HTM"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: File not found: 'NOPE.HTM'\n");
  EXPECT_FALSE(std::filesystem::exists("NOPE.HTM"));
  EXPECT_FALSE(std::filesystem::exists("OUT.HTM"));
}

// The run deletes its temporary file at the end; as input or output it would be lost.
TEST_F(Batch, TheTemporaryFileIsNeitherInputNorOutput) {
  write_file("IN.HTM", kBookmarks);
  // The exact name, the name in capitals and the name behind a folder: each must be recognised,
  // and the message must quote it as it was typed.
  for (const std::string output : {"kalvent.$$$", "KALVENT.$$$", "./kalvent.$$$"}) {
    const auto result = run_process({binary_, "IN.HTM", output});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kalvent: Bad file name or number: '" + output + "'\n");
    EXPECT_EQ(read_file("IN.HTM"), kBookmarks);
  }
  write_file("kalvent.$$$", kBookmarks);
  // The file exists in small letters and is asked for in capitals. The expected error is about the
  // name, not a missing file, so the refusal cannot depend on finding the file under that
  // spelling.
  const auto result = run_process({binary_, "KALVENT.$$$", "OUT.HTM"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: Bad file name or number: 'KALVENT.$$$'\n");
  EXPECT_EQ(read_file("kalvent.$$$"), kBookmarks);
  EXPECT_FALSE(std::filesystem::exists("OUT.HTM"));
}

TEST_F(Batch, ReadOnlyOutputIsRefusedAndNothingIsDamaged) {
  write_file("IN.HTM", kBookmarks);
  // Root may write to a file of mode 0444, so the program runs as nobody. The folder is opened to
  // everyone and the input made readable, which leaves the output's own mode as the reason for the
  // refusal.
  write_file("OUT.HTM", "old output");
  ::chmod("OUT.HTM", 0444);
  ::chmod(".", 0777);
  ::chmod("IN.HTM", 0644);
  const auto result = run_process({binary_, "IN.HTM", "OUT.HTM"}, {.as_nobody = true});
  ASSERT_NE(result.status, 125) << "could not drop root";
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: Permission denied: 'OUT.HTM'\n");
  EXPECT_EQ(read_file("OUT.HTM"), "old output");
  EXPECT_EQ(read_file("IN.HTM"), kBookmarks);
}

TEST_F(Batch, FullDiskLeavesInputAndOldOutputWhole) {
  // Repeated until it has at least 300000 bytes. About 209000 of them remain once the attributes
  // are gone, so the output surely passes the limit of 100000 set below.
  std::string big = kBookmarks;
  while (big.size() < 300000) big += kBookmarks;
  // The second round names the input as its own output; the failed run must then leave the input's
  // bytes standing.
  for (const bool same_name : {false, true}) {
    SCOPED_TRACE(same_name);
    write_file("IN.HTM", big);
    write_file("OUT.HTM", "old output");
    const std::string output = same_name ? "IN.HTM" : "OUT.HTM";
    const auto result = run_process({binary_, "IN.HTM", output}, {.file_size_limit = 100000});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("kalvent: Disk full: '", 0), 0u) << result.err;
    EXPECT_EQ(read_file("IN.HTM"), big);
    EXPECT_EQ(read_file("OUT.HTM"), "old output");
    // A partly written output left under some other name fails here; a kalvent.$$$ is let pass.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "IN.HTM" || name == "OUT.HTM" || name == "kalvent.$$$") << name;
    }
  }
}

}  // namespace
}  // namespace kalvent
