// A change of a file and its companion (a table and its memo file) through
// one journal: both whole, or neither, whenever the process is killed or a
// write fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "fatal_error_of.h"
#include "kill_at_call.h"
#include "syscall_faults.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::syscall_faults;
using testing::write_file;

const std::string kTable = std::string(100, 't') + std::string(200'000, 'r');
const std::string kMemo = std::string(512, 'm') + std::string(100'000, 'o');

// The memo file grows by a block and its head changes; the table points at
// the new block and many of its bytes change.
void change_both() {
  ByteFile table("T.DBF");
  ByteFile memo("T.DBT");
  table.lock(ByteFile::Lock::kExclusive);
  memo.lock(ByteFile::Lock::kExclusive);
  table.begin_change(memo);
  memo.write(memo.length() + 1, std::string(300'000, 'N'));  // more than is held at once
  memo.write(1, "HEAD");
  table.write(101, std::string(150'000, 'P'));
  table.write(1, "COUNT");
  table.end_change();
}

// A pack: later bytes moved down over earlier ones, then both files cut.
void pack_both() {
  ByteFile table("T.DBF");
  ByteFile memo("T.DBT");
  table.lock(ByteFile::Lock::kExclusive);
  memo.lock(ByteFile::Lock::kExclusive);
  table.begin_change(memo);
  table.write(101, table.read(150'101, 50'000));
  table.cut(50'100);
  memo.write(513, memo.read(80'513, 20'000));
  memo.cut(20'512);
  table.write(1, "PACKED");
  table.end_change();
}

// Both files as the next user finds them, once the table's journal is seen to.
std::pair<std::string, std::string> as_found() {
  {
    ByteFile table("T.DBF");
    table.lock(ByteFile::Lock::kShared);
    table.recover_journal();
  }
  return {read_file("T.DBF"), read_file("T.DBT")};
}

class CompanionChange : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("T.DBF", kTable);
    write_file("T.DBT", kMemo);
  }
  void TearDown() override { syscall_faults() = {}; }
  testing::ScopedTempDir dir_;
};

TEST_F(CompanionChange, KilledAtAnyCallLeavesBothBeforeOrBothAfter) {
  const testing::KillOutcome whole = testing::kill_at_call(0, change_both);
  ASSERT_EQ(whole.exit_status, 0);
  const std::pair<std::string, std::string> after = as_found();
  ASSERT_NE(after.first, kTable);
  ASSERT_NE(after.second, kMemo);
  int before_count = 0, after_count = 0;
  for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, testing::kill_trials(60))) {
    write_file("T.DBF", kTable);
    write_file("T.DBT", kMemo);
    fs::remove("T.DBF-journal");
    testing::kill_at_call(call, change_both);
    const std::pair<std::string, std::string> found = as_found();
    if (found.first == kTable && found.second == kMemo) {
      ++before_count;
    } else if (found == after) {
      ++after_count;
    } else {
      ADD_FAILURE() << "a kill at call " << call << " of " << whole.calls << " left "
                    << (found.first == kTable ? "the table before" : "the table changed") << " and "
                    << (found.second == kMemo ? "the memo before" : "the memo changed");
    }
  }
  EXPECT_GT(before_count, 0);
  EXPECT_GT(after_count, 0);
}

TEST_F(CompanionChange, APackKilledAtAnyCallLeavesBothBeforeOrBothCut) {
  const testing::KillOutcome whole = testing::kill_at_call(0, pack_both);
  ASSERT_EQ(whole.exit_status, 0);
  const std::pair<std::string, std::string> after = as_found();
  ASSERT_EQ(after.first.size(), 50'100u);
  ASSERT_EQ(after.second.size(), 20'512u);
  for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, testing::kill_trials(60))) {
    write_file("T.DBF", kTable);
    write_file("T.DBT", kMemo);
    fs::remove("T.DBF-journal");
    testing::kill_at_call(call, pack_both);
    const std::pair<std::string, std::string> found = as_found();
    EXPECT_TRUE(found == std::make_pair(kTable, kMemo) || found == after)
        << "a kill at call " << call << " of " << whole.calls << ": " << found.first.size() << " "
        << found.second.size() << " " << (found.first == kTable) << (found.second == kMemo)
        << (found.first == after.first) << (found.second == after.second) << " "
        << fs::exists("T.DBF-journal");
  }
}

// The companion closed in the middle of the change: the change goes with it.
TEST_F(CompanionChange, ACompanionThatGoesMidChangeTakesTheChangeWithIt) {
  ByteFile table("T.DBF");
  {
    ByteFile memo("T.DBT");
    table.lock(ByteFile::Lock::kExclusive);
    memo.lock(ByteFile::Lock::kExclusive);
    table.begin_change(memo);
    memo.write(1, "HEAD");
    table.write(1, "COUNT");
  }
  table.write(1, "AFTER");
  table.close();
  EXPECT_EQ(read_file("T.DBF"), "AFTER" + kTable.substr(5));
  EXPECT_EQ(read_file("T.DBT"), kMemo);
}

TEST_F(CompanionChange, ACutOutsideAChangeIsRefused) {
  ByteFile table("T.DBF");
  EXPECT_EQ(testing::fatal_error_of([&] { table.cut(10); }).code(),
            ErrorCode::kIllegalFunctionCall);
  EXPECT_EQ(read_file("T.DBF"), kTable);
}

TEST_F(CompanionChange, AFailedWriteOfEitherFilePutsBothBack) {
  for (const int failing : {2, 3, 4, 6}) {
    SCOPED_TRACE(failing);
    write_file("T.DBF", kTable);
    write_file("T.DBT", kMemo);
    syscall_faults().pwrites = 0;
    syscall_faults().failing_pwrite = failing;
    syscall_faults().pwrite_error = ENOSPC;
    EXPECT_EQ(testing::fatal_error_of(change_both).code(), ErrorCode::kDiskFull);
    syscall_faults() = {};
    EXPECT_EQ(as_found(), std::make_pair(kTable, kMemo));
    EXPECT_FALSE(fs::exists("T.DBF-journal"));
  }
}

// The companion journal's other file replaced: never applied.
TEST_F(CompanionChange, AJournalWhoseCompanionIsAnotherFileIsNotApplied) {
  syscall_faults().failing_pwrite = 4;
  syscall_faults().failing_pwrites = -1;
  syscall_faults().pwrite_error = EIO;
  testing::fatal_error_of(change_both);
  syscall_faults() = {};
  ASSERT_TRUE(fs::exists("T.DBF-journal"));
  const std::string table = read_file("T.DBF");
  write_file("NEW.DBT", "another memo file");
  fs::rename("NEW.DBT", "T.DBT");
  EXPECT_EQ(as_found().first, table);
  EXPECT_TRUE(fs::exists("T.DBF-journal"));
}

}  // namespace
}  // namespace kalvent::platform
