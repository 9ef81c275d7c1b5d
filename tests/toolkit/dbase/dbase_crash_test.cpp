// Table changes killed at any system call, and writes that fail for want of
// room: the next load finds the table as it was before the change or as it
// is after it, byte for byte, never torn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dbf_table.h"
#include "fatal_error_of.h"
#include "in_child.h"
#include "kill_at_call.h"
#include "small_disk.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using platform::ByteFile;
using platform::ErrorCode;
using testing::Column;
using testing::read_file;
using testing::record_of;
using testing::table_bytes;
using testing::write_file;

const std::vector<Column> kPeople = {{"ID", 'N', 6, 0}, {"NAME", 'C', 22}};

// Records of 29 bytes, so that no piece of 2^n bytes ends between records.
std::string people_table(int count) {
  testing::TableImage image{.fields = kPeople};
  for (int i = 1; i <= count; ++i) {
    std::string id = std::to_string(i);
    id.insert(0, 6 - id.size(), ' ');
    image.records.push_back(record_of(kPeople, ' ', {id, "Person " + std::to_string(i)}));
  }
  return table_bytes(image);
}

// What the next user of the table finds: it loads the layout, through a
// handle of another process than the one that was killed.
std::string as_loaded(ByteFile::Access access = ByteFile::Access::kReadWrite) {
  {
    ByteFile file("PEOPLE.DBF", access);
    TableHeaders headers;
    TableDescriptors descriptors;
    LoadTableLayout(file, 1, headers, descriptors);
    file.close();
  }
  return read_file("PEOPLE.DBF");
}

std::string journal_name() { return "PEOPLE.DBF-journal"; }

// Tables compared without printing them whole.
::testing::AssertionResult same_table(const std::string& found, const std::string& expected) {
  if (found == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < found.size() && at < expected.size() && found[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << found.size() << " bytes where " << expected.size()
                                       << " were expected, the first difference at " << at;
}

int count_of(const std::string& table) {
  return static_cast<unsigned char>(table[4]) | static_cast<unsigned char>(table[5]) << 8 |
         static_cast<unsigned char>(table[6]) << 16;
}

// Fills the file system up: writes until it refuses.
void fill_disk() {
  const int fd = ::open("FILLER", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

class DbaseCrash : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({2026, 12, 25}); }
  void TearDown() override { platform::machine().reset(); }

  // Kills the change at `trials` of its calls, each time on the table as it
  // was, and checks what the next load finds.
  void expect_before_or_after(const std::string& before, const std::function<void()>& change,
                              int trials) {
    write_file("PEOPLE.DBF", before);
    const testing::KillOutcome whole = testing::kill_at_call(0, change);
    ASSERT_EQ(whole.exit_status, 0);
    const std::string after = read_file("PEOPLE.DBF");
    ASSERT_NE(after, before);
    ASSERT_FALSE(fs::exists(journal_name()));
    int found_before = 0, found_after = 0;
    for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, trials)) {
      write_file("PEOPLE.DBF", before);
      fs::remove(journal_name());
      const testing::KillOutcome outcome = testing::kill_at_call(call, change);
      const std::string found = as_loaded();
      if (found == before) {
        ++found_before;
      } else if (found == after) {
        ++found_after;
      } else {
        ADD_FAILURE() << "torn table after a kill at call " << call << " of " << whole.calls;
      }
      EXPECT_FALSE(fs::exists(journal_name())) << "call " << call;
      if (!outcome.killed) {
        EXPECT_TRUE(same_table(found, after));
      }
    }
    // Kills early and late both happened.
    EXPECT_GT(found_before, 0);
    EXPECT_GT(found_after, 0);
  }

  testing::ScopedTempDir dir_;
};

struct Change {
  const char* name;
  std::function<void()> run;
};

// Each routine that changes a table, on one of 20,000 records (580 KB, so
// that a removal moves its records in several pieces).
TEST_F(DbaseCrash, EveryChangeKilledAtAnyCallIsWholeOrNotThere) {
  const std::string before = people_table(20'000);
  const auto on_table = [](std::function<void(Table&)> action) {
    return [action] {
      Table table("PEOPLE.DBF");
      action(table);
      table.close();
    };
  };
  const std::vector<Change> changes = {
      {"append", on_table([](Table& t) {
         t.append({"", "20001", "Newcomer"});
       })},
      {"remove near the start", on_table([](Table& t) { static_cast<void>(t.remove(3)); })},
      {"remove the last", on_table([](Table& t) { static_cast<void>(t.remove(20'000)); })},
      {"write in place", on_table([](Table& t) {
         t.write(7, {"", "7", "Renamed"});
       })},
      {"write past the last", on_table([](Table& t) {
         t.write(20'001, {"", "1", "Past"});
       })},
      {"update the header", on_table([](Table& t) { static_cast<void>(t.update_header()); })},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    expect_before_or_after(before, change.run, testing::kill_trials(30));
  }
}

// Under the caller's lock the appends still held are lost whole: what
// reaches the file is the table after some number of whole appends.
TEST_F(DbaseCrash, AppendsUnderTheLockKilledLeaveWholeAppendsOnly) {
  const std::string start = people_table(100);
  const auto append_many = [] {
    Table table("PEOPLE.DBF");
    table.lock();
    for (int i = 101; i <= 12'000; ++i) {
      table.append({"", std::to_string(i), "Person " + std::to_string(i)});
    }
    table.unlock();
    table.close();
  };
  write_file("PEOPLE.DBF", start);
  const testing::KillOutcome whole = testing::kill_at_call(0, append_many);
  ASSERT_EQ(whole.exit_status, 0);
  ASSERT_TRUE(same_table(read_file("PEOPLE.DBF").substr(4), people_table(12'000).substr(4)));
  std::set<int> counts;
  for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, testing::kill_trials(25))) {
    write_file("PEOPLE.DBF", start);
    testing::kill_at_call(call, append_many);
    const std::string found = as_loaded();
    const int count = count_of(found);
    // Apart from the date, which the appends stamp.
    ASSERT_TRUE(same_table(found.substr(4), people_table(count).substr(4))) << "call " << call;
    counts.insert(count);
  }
  // Some kills came after a part of the appends had reached the file.
  EXPECT_GT(counts.size(), 2U);
}

// A journal left by a killed change is rolled back by a reader too, even one
// that opened the table for reading only.
TEST_F(DbaseCrash, AReadOnlyHandleRollsBackAKilledChange) {
  const std::string before = people_table(20'000);
  write_file("PEOPLE.DBF", before);
  const auto remove_first = [] {
    Table table("PEOPLE.DBF");
    static_cast<void>(table.remove(1));
  };
  const testing::KillOutcome whole = testing::kill_at_call(0, remove_first);
  const std::string after = read_file("PEOPLE.DBF");
  // The latest kill that leaves the file torn: records moved, the count not
  // yet lowered.
  bool torn = false;
  for (std::int64_t call = whole.calls; call > 0 && !torn; --call) {
    write_file("PEOPLE.DBF", before);
    fs::remove(journal_name());
    testing::kill_at_call(call, remove_first);
    const std::string found = read_file("PEOPLE.DBF");
    torn = found != before && found != after;
  }
  ASSERT_TRUE(torn);
  ASSERT_TRUE(fs::exists(journal_name()));
  EXPECT_TRUE(same_table(as_loaded(ByteFile::Access::kReadOnly), before));
  EXPECT_FALSE(fs::exists(journal_name()));
}

// A full disk or a file-size limit: "Disk full", and the table as it was.
TEST_F(DbaseCrash, AFailedWriteLeavesTheTableAsItWas) {
  testing::SmallDisk disk(dir_.path() / "disk", 64 * 1024);
  const std::string before = people_table(1000);
  if (disk.mounted()) {
    fs::current_path(disk.path());
    write_file("PEOPLE.DBF", before);
    fill_disk();
    Table table("PEOPLE.DBF");
    EXPECT_EQ(testing::fatal_error_of([&] {
                table.append({"", "1001", "No room"});
              }).code(),
              ErrorCode::kDiskFull);
    table.close();
    EXPECT_TRUE(same_table(as_loaded(), before));
    EXPECT_FALSE(fs::exists(journal_name()));
    fs::current_path(dir_.path());
  }
  // Under a limit just past the table the first append cannot be written.
  write_file("PEOPLE.DBF", before);
  const std::string report = testing::in_child(
      [&] {
        const rlimit limit{before.size() + 10, before.size() + 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      },
      [] {
        Table table("PEOPLE.DBF");
        const auto error = testing::fatal_error_of([&] {
          table.append({"", "1001", "Over the limit"});
        });
        return error.code() == ErrorCode::kDiskFull ? std::string()
                                                    : std::string("not disk full: ") + error.what();
      });
  EXPECT_EQ(report, "");
  EXPECT_TRUE(same_table(read_file("PEOPLE.DBF"), before));
  EXPECT_FALSE(fs::exists(journal_name()));
}

// A new table past a file-size limit: "Disk full", nothing under its name,
// and the process is not ended by the limit's signal.
TEST_F(DbaseCrash, CreateTablePastAFileSizeLimitIsDiskFull) {
  const std::string report = testing::in_child(
      [] {
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      },
      [] {
        const auto error = testing::fatal_error_of([] {
          CreateTable("NEW.DBF", {{},
                                  MakeField("NAME", 'C', 10),
                                  MakeField("QTY", 'N', 5),
                                  MakeField("CITY", 'C', 20)});
        });
        return error.code() == ErrorCode::kDiskFull ? std::string()
                                                    : std::string("not disk full: ") + error.what();
      });
  EXPECT_EQ(report, "");
  EXPECT_FALSE(fs::exists("NEW.DBF"));
}

// Something of another program's under the journal's name is never touched:
// readers go on, writers stop before they change anything.
TEST_F(DbaseCrash, AnotherFileUnderTheJournalsNameIsLeftAlone) {
  const std::string before = people_table(10);
  write_file("PEOPLE.DBF", before);
  write_file(journal_name(), "my notes\n");
  EXPECT_EQ(as_loaded(), before);
  Table table("PEOPLE.DBF");
  EXPECT_EQ(testing::fatal_error_of([&] {
              table.append({"", "11", "Eleven"});
            }).code(),
            ErrorCode::kWorkFileNameInUse);
  EXPECT_EQ(read_file("PEOPLE.DBF"), before);
  EXPECT_EQ(read_file(journal_name()), "my notes\n");
}

}  // namespace
}  // namespace kalvent::toolkit
