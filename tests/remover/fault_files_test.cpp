// Files that fail under the program, run as a user runs it (batch mode) and
// as the toolkit's table routines see them: a folder that is not writable,
// a disk that fills in the middle of a pass or of a table write, names made
// to trip a shell, an input removed while it is read. Each ends with the
// fatal error report or a clean end, the input byte for byte as it was, and
// nothing under the output's name but a whole output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "in_child.h"
#include "remover/input_window.h"
#include "remover/tag_pass.h"
#include "run_process.h"
#include "small_disk.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
    "<DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\">Folder</H3>\n<DL><p>\n"
    "<DT><A HREF=\"http://example.com/\" ADD_DATE=\"3\" LAST_VISIT=\"4\">Example</A>\n"
    "</DL><p>\n</DL><p>\n";

std::string big_bookmarks(std::size_t bytes) {
  std::string big;
  while (big.size() < bytes) big += kBookmarks;
  return big;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class FaultyFiles : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  const std::string binary_ = KALVENT_BINARY;
};

struct BatchCase {
  const char* name;
  std::string input_name;
  std::string output_name;
  std::string input;
  ProcessOptions options;
  int status;
  std::string report;  // the start of standard error
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

// Every case runs `kalvent INPUT OUTPUT` in a folder that holds the input,
// a folder "ro" that nobody may write and "full", a small disk.
class BatchFault : public FaultyFiles, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchFault, EndsAsItShouldAndKeepsTheInput) {
  const BatchCase& c = GetParam();
  SmallDisk full(dir_.path() / "full", 64 * 1024);
  if (c.output_name.starts_with("full/") && !full.mounted())
    GTEST_SKIP() << "no tmpfs to fill; the file size limit stands in for it in batch_test";
  fs::create_directory("ro");
  ::chmod(".", 0777);
  ::chmod("ro", 0555);
  write_file(c.input_name, c.input);
  ::chmod(c.input_name.c_str(), 0644);
  const std::set<std::string> before = names_in(".");

  const ProcessResult result = run_process({binary_, c.input_name, c.output_name}, c.options);
  ASSERT_NE(result.status, 125) << "could not drop root";
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(result.err.rfind(c.report, 0), 0u) << result.err;
  EXPECT_EQ(read_file(c.input_name), c.input);
  std::set<std::string> expected = before;
  if (c.status == 0) {
    expected.insert(c.output_name);
    EXPECT_EQ(read_file(c.output_name), clean_by_rules(c.input));
  }
  EXPECT_EQ(names_in("."), expected) << "nothing but the output is left";
  EXPECT_EQ(names_in("ro"), std::set<std::string>{});
  if (c.status != 0 && full.mounted()) {
    EXPECT_EQ(names_in("full"), std::set<std::string>{});
  }
}

const std::string kCleaned =
    "kalvent: cleaned 1 link tag and 1 heading tag; 1 link and 1 folder in, 1 and 1 out\n";
const std::string kShellTrap = "a b'c\"d;$(touch TRAPPED)`touch TRAPPED`&.htm";

INSTANTIATE_TEST_SUITE_P(
    Faults, BatchFault,
    ::testing::Values(BatchCase{"output_folder_not_writable",
                                "IN.HTM",
                                "ro/OUT.HTM",
                                kBookmarks,
                                {.as_nobody = true},
                                2,
                                "kalvent: Permission denied: 'ro/OUT.HTM'"},
                      BatchCase{"disk_full_in_the_middle_of_the_passes",
                                "IN.HTM",
                                "full/OUT.HTM",
                                big_bookmarks(300 * 1024),
                                {},
                                2,
                                "kalvent: Disk full: '"},
                      BatchCase{"names_that_would_trip_a_shell",
                                kShellTrap,
                                "out $(touch TRAPPED);'x'.htm",
                                kBookmarks,
                                {},
                                0,
                                kCleaned},
                      // An input named by bytes that are no UTF-8 is found as it
                      // stands; an output named in UTF-8 is made under that name.
                      BatchCase{"names_outside_ascii",
                                "\xE9t\xE9 \xFF\xFE.htm",
                                "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5;\xE2\x82\xAC.htm",
                                kBookmarks,
                                {},
                                0,
                                kCleaned}),
    [](const auto& info) { return std::string(info.param.name); });

// An input removed while the passes read it is still read whole, through the
// descriptor the run holds; one cut short is an error.
TEST_F(FaultyFiles, AnInputRemovedWhileItIsReadIsCleanedWhole) {
  const std::string input = big_bookmarks(200 * 1024);
  write_file("IN.HTM", input);
  platform::ByteFile in("IN.HTM", platform::ByteFile::Access::kReadOnly);
  remover::InputWindow window(in, 4096);
  fs::remove("IN.HTM");
  {
    platform::NewFile out("OUT.HTM");
    remover::CleanTags(window, out, remover::PassKind::kLink);
    out.commit();
  }
  EXPECT_EQ(read_file("OUT.HTM"), clean_by_rules(input, true));
}

// A table whose disk fills while records are appended: "Disk full" naming
// the table, and every record written before it reads back.
TEST_F(FaultyFiles, ATableWriteOnAFullDiskIsFatalAndKeepsTheRecordsBefore) {
  SmallDisk full(dir_.path() / "full", 64 * 1024);
  const std::string table = full.mounted() ? "full\\T.DBF" : "T.DBF";
  // One field C(100): header 65 bytes, records of 101.
  std::string bytes(65, '\0');
  bytes[0] = 0x03;
  bytes[8] = 65;
  bytes[10] = 101;
  bytes.replace(32, 1, "A");
  bytes[43] = 'C';
  bytes[48] = 100;
  bytes[64] = 0x0D;
  bytes += '\x1A';
  write_file(full.mounted() ? full.path() / "T.DBF" : fs::path("T.DBF"), bytes);
  const std::string problem = in_child(
      [&] {
        if (!full.mounted()) limit_file_size(64 * 1024);
      },
      [&]() -> std::string {
        toolkit::Table file(table);
        int written = 0;
        try {
          for (int record = 1; record < 10000; ++record) {
            if (file.append({"", "record " + std::to_string(record)}) != record) {
              return "appended as another record";
            }
            written = record;
          }
        } catch (const platform::FatalError& error) {
          if (error.code() != platform::ErrorCode::kDiskFull) return error.what();
          if (error.file_name() != table) return "the report names " + error.file_name();
          if (written < 100) return "the disk filled too early";
          for (int record = 1; record <= written; ++record) {
            const std::vector<std::string> values = file.read(record);
            std::string expected = "record " + std::to_string(record);
            expected.resize(100, ' ');
            if (values.size() < 2 || values[1] != expected)
              return "record " + std::to_string(record) + " lost";
          }
          return "";
        }
        return "the disk never filled";
      });
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace kalvent::testing
