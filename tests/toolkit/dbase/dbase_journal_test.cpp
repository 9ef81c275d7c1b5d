// The journal that makes a table change whole: bound to its own table, kept
// when its rollback fails, met by readers, and synced in the order a power
// loss needs. Writes fail where the tests arm them (syscall_faults.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf_table.h"
#include "fatal_error_of.h"
#include "in_child.h"
#include "syscall_faults.h"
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
using testing::fatal_error_of;
using testing::read_file;
using testing::record_of;
using testing::syscall_faults;
using testing::table_bytes;
using testing::write_file;

const std::vector<Column> kPeople = {{"ID", 'N', 6, 0}, {"NAME", 'C', 22}};

std::string people_table(int count, const std::string& prefix = "Person ") {
  testing::TableImage image{.fields = kPeople};
  for (int i = 1; i <= count; ++i) {
    std::string id = std::to_string(i);
    id.insert(0, 6 - id.size(), ' ');
    image.records.push_back(record_of(kPeople, ' ', {id, prefix + std::to_string(i)}));
  }
  return table_bytes(image);
}

std::string journal_of(const std::string& table) { return table + "-journal"; }

// The table as the next user finds it: loaded and closed by a new handle.
std::string as_loaded(const std::string& name) {
  {
    Table table(name);
    table.close();
  }
  return read_file(name);
}

class DbaseJournal : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({2026, 12, 25}); }
  void TearDown() override {
    syscall_faults() = {};
    platform::machine().reset();
  }

  // A remove of record 1 whose table writes fail part-way, and whose
  // rollback fails as well: the table torn, its journal pending.
  static void tear(const std::string& name) {
    Table table(name);
    syscall_faults().pwrites = 0;
    // The journal's first write goes through; the table's first is cut
    // short, and every write after it fails.
    syscall_faults().failing_pwrite = 2;
    syscall_faults().failing_pwrites = -1;
    syscall_faults().short_first = true;
    syscall_faults().pwrite_error = ENOSPC;
    EXPECT_EQ(fatal_error_of([&] { static_cast<void>(table.remove(1)); }).code(),
              ErrorCode::kDiskFull);
    syscall_faults() = {};
  }

  testing::ScopedTempDir dir_;
};

// A rollback that fails leaves the journal pending, whatever write fails;
// the next open, by any handle, puts the table back.
TEST_F(DbaseJournal, AFailedRollbackKeepsItsJournalForTheNextOpen) {
  const std::string before = people_table(30'000);
  struct Case {
    int failing_pwrite;
    bool short_first;
    int error;
  };
  for (const Case& fault : {Case{2, true, ENOSPC}, Case{3, false, EIO}, Case{4, false, EIO},
                            Case{5, false, EIO}, Case{2, false, EFBIG}}) {
    SCOPED_TRACE(fault.failing_pwrite);
    write_file("T.DBF", before);
    {
      Table table("T.DBF");
      syscall_faults().pwrites = 0;
      syscall_faults().failing_pwrite = fault.failing_pwrite;
      syscall_faults().failing_pwrites = -1;
      syscall_faults().short_first = fault.short_first;
      syscall_faults().pwrite_error = fault.error;
      const ErrorCode code = fatal_error_of([&] { static_cast<void>(table.remove(1)); }).code();
      EXPECT_TRUE(code == ErrorCode::kDiskFull || code == ErrorCode::kDeviceError);
      // The handle changes nothing more until the table is rolled back.
      EXPECT_EQ(fatal_error_of([&] {
                  table.append({"", "1", "More"});
                }).code(),
                ErrorCode::kNeedsRecovery);
      syscall_faults() = {};
    }
    ASSERT_TRUE(fs::exists(journal_of("T.DBF")));
    EXPECT_EQ(read_file(journal_of("T.DBF")).substr(0, 8), "KVJOURN2");
    EXPECT_EQ(as_loaded("T.DBF"), before);
    EXPECT_FALSE(fs::exists(journal_of("T.DBF")));
  }
}

// The handle whose rollback failed rolls back itself once the writes go
// through again, and goes on.
TEST_F(DbaseJournal, TheHandleWhoseRollbackFailedRollsBackBeforeItsNextChange) {
  const std::string before = people_table(10);
  write_file("T.DBF", before);
  Table table("T.DBF");
  syscall_faults().failing_pwrite = 2;
  syscall_faults().failing_pwrites = 3;
  syscall_faults().short_first = true;
  syscall_faults().pwrite_error = EIO;
  fatal_error_of([&] { static_cast<void>(table.remove(1)); });
  syscall_faults() = {};
  EXPECT_EQ(table.append({"", "11", "Person 11"}), 11);
  table.close();
  // The records as they were, the new one after them.
  const std::size_t records_at = 32 * 3 + 1;
  EXPECT_EQ(read_file("T.DBF").substr(records_at, before.size() - 1 - records_at),
            before.substr(records_at, before.size() - 1 - records_at));
  EXPECT_FALSE(fs::exists(journal_of("T.DBF")));
}

// One table, one journal, whichever name the change went through.
TEST_F(DbaseJournal, AChangeThroughALinkMeetsTheJournalOfTheRealFile) {
  const std::string before = people_table(10);
  write_file("REAL.DBF", before);
  fs::create_symlink("REAL.DBF", "LINK.DBF");
  tear("LINK.DBF");
  EXPECT_FALSE(fs::exists(journal_of("LINK.DBF")));
  ASSERT_TRUE(fs::exists(journal_of("REAL.DBF")));
  {
    Table real("REAL.DBF");
    EXPECT_EQ(real.count(), 10);
    EXPECT_EQ(real.read(1)[2], "Person 1              ");
    EXPECT_EQ(real.append({"", "11", "Person 11"}), 11);
  }
  Table link("LINK.DBF");
  EXPECT_EQ(link.count(), 11);
  EXPECT_EQ(link.append({"", "12", "Person 12"}), 12);
}

// A pending journal beside a file that is not its table is never applied
// and never removed: readers read the table, writers stop.
TEST_F(DbaseJournal, AJournalOfAnotherTableIsNeitherAppliedNorRemoved) {
  const std::string other = people_table(12, "Other ");
  struct Case {
    const char* name;
    std::function<void()> arrange;  // leaves T.DBF and a journal beside it
  };
  const std::vector<Case> cases = {
      {"replaced by mv",
       [&] {
         tear("T.DBF");
         write_file("NEW.DBF", other);
         fs::rename("NEW.DBF", "T.DBF");
       }},
      {"renamed away, a new table made under the name",
       [&] {
         tear("T.DBF");
         fs::rename("T.DBF", "MOVED.DBF");
         write_file("T.DBF", other);
       }},
      {"copied beside another table",
       [&] {
         tear("SOURCE.DBF");
         write_file("T.DBF", other);
         fs::copy_file(journal_of("SOURCE.DBF"), journal_of("T.DBF"));
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    write_file("T.DBF", people_table(10));
    write_file("SOURCE.DBF", people_table(10));
    test.arrange();
    const std::string journal = read_file(journal_of("T.DBF"));
    EXPECT_EQ(as_loaded("T.DBF"), other);
    Table table("T.DBF");
    EXPECT_EQ(table.read(1)[2], "Other 1               ");
    EXPECT_EQ(table.find("Other 12", 2), 12);
    const platform::FatalError error = fatal_error_of([&] { table.append({"", "13", "X"}); });
    EXPECT_EQ(error.code(), ErrorCode::kJournalMismatch);
    EXPECT_STREQ(error.what(), "Table journal does not match: 'T.DBF'");
    table.close();
    EXPECT_EQ(read_file("T.DBF"), other);
    EXPECT_EQ(read_file(journal_of("T.DBF")), journal);
  }
}

// Bytes of a journal at `at`, little-endian.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Files under the journal's name that are not a whole journal of this
// table's: nothing applied, nothing deleted, every open goes on.
TEST_F(DbaseJournal, AJournalNameHoldingSomethingElseIsLeftAsItIs) {
  const std::string before = people_table(10);
  write_file("T.DBF", before);
  tear("T.DBF");
  const std::string pending = read_file(journal_of("T.DBF"));
  ASSERT_GE(pending.size(), 64u);
  std::string no_length = pending;  // a saved length of 0, its header's CRC made anew
  put(no_length, 24, 0, 8);
  put(no_length, 60, crc_of(std::string_view(no_length).substr(0, 60)), 4);
  std::string far_entry = pending;  // an entry at 2^62, its CRC made anew
  put(far_entry, 64, std::uint64_t{1} << 62, 8);
  {
    const std::size_t count = static_cast<unsigned char>(far_entry[72]) |
                              static_cast<std::size_t>(static_cast<unsigned char>(far_entry[73]))
                                  << 8;
    std::string covered = far_entry.substr(16, 8) + far_entry.substr(64, 12);
    covered += far_entry.substr(80, count);
    put(far_entry, 76, crc_of(covered), 4);
  }
  struct Case {
    const char* name;
    std::string bytes;
    ErrorCode writers;
  };
  const std::vector<Case> cases = {
      {"empty", "", ErrorCode::kWorkFileNameInUse},
      {"eight zero bytes", std::string(8, '\0'), ErrorCode::kWorkFileNameInUse},
      {"cut inside its header", pending.substr(0, 40), ErrorCode::kWorkFileNameInUse},
      {"a saved length of 0", no_length, ErrorCode::kJournalMismatch},
      {"an entry past the saved length", far_entry, ErrorCode::kJournalMismatch},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    write_file("T.DBF", before);
    write_file(journal_of("T.DBF"), test.bytes);
    EXPECT_EQ(as_loaded("T.DBF"), before);
    {
      ByteFile file("T.DBF", ByteFile::Access::kReadOnly);
      TableHeaders headers;
      TableDescriptors descriptors;
      LoadTableLayout(file, 1, headers, descriptors);
    }
    Table table("T.DBF");
    EXPECT_EQ(fatal_error_of([&] { static_cast<void>(table.remove(1)); }).code(), test.writers);
    table.close();
    EXPECT_EQ(read_file("T.DBF"), before);
    EXPECT_EQ(read_file(journal_of("T.DBF")), test.bytes);
  }
}

// A handle that loaded the layout before another handle's change was cut
// short reads the table as it was, and writes over the restored record.
TEST_F(DbaseJournal, ReadersRollBackAPendingJournalBeforeTheyRead) {
  write_file("T.DBF", people_table(10));
  Table reader("T.DBF");
  tear("T.DBF");
  EXPECT_EQ(reader.read(1)[2], "Person 1              ");
  EXPECT_FALSE(fs::exists(journal_of("T.DBF")));
  tear("T.DBF");
  EXPECT_EQ(reader.find("Person 1 ", 2), 1);
  tear("T.DBF");
  std::vector<std::string> values = reader.read(1);
  values[2] = "First";
  reader.write(1, values);
  reader.close();
  Table table("T.DBF");
  EXPECT_EQ(table.count(), 10);
  EXPECT_EQ(table.read(1)[2], "First                 ");
  EXPECT_EQ(table.read(2)[2], "Person 2              ");
}

// Where the journal cannot be rolled back here, readers are told, rather
// than shown the torn table.
TEST_F(DbaseJournal, AReaderThatCannotRollBackSaysTheTableNeedsRecovery) {
  const std::string before = people_table(10);
  write_file("T.DBF", before);
  tear("T.DBF");
  const std::string torn = read_file("T.DBF");
  ASSERT_NE(torn, before);
  fs::permissions("T.DBF", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string report = testing::in_child(
      [&] { testing::become_ordinary_user(dir_.path()); },
      [] {
        const auto error =
            fatal_error_of([] { Table table("T.DBF", ByteFile::Access::kReadOnly); });
        return error.code() == ErrorCode::kNeedsRecovery ? std::string()
                                                         : std::string(error.what());
      });
  EXPECT_EQ(report, "");
  EXPECT_EQ(read_file("T.DBF"), torn);
  fs::permissions("T.DBF", fs::perms::owner_all);
  EXPECT_EQ(as_loaded("T.DBF"), before);
}

// A file-size limit below the table: the change fails as "Disk full", its
// rollback too, and no one is ended by the limit's signal.
TEST_F(DbaseJournal, AFileSizeLimitDuringARollbackIsDiskFull) {
  const std::string before = people_table(20'000);
  write_file("T.DBF", before);
  const std::string report = testing::in_child(
      [] {
        const rlimit limit{100'000, 100'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      },
      [] {
        Table table("T.DBF");
        const auto error = fatal_error_of([&] { static_cast<void>(table.remove(19'999)); });
        if (error.code() != ErrorCode::kDiskFull) return std::string("writer: ") + error.what();
        table.close();
        const auto reader = fatal_error_of([] { Table again("T.DBF"); });
        if (reader.code() != ErrorCode::kNeedsRecovery && reader.code() != ErrorCode::kDiskFull) {
          return std::string("reader: ") + reader.what();
        }
        return std::string();
      });
  EXPECT_EQ(report, "");
  EXPECT_EQ(as_loaded("T.DBF"), before);
  EXPECT_FALSE(fs::exists(journal_of("T.DBF")));
}

// A handle assigned to settles its own change and journal first; nothing of
// the old handle's reads stays behind.
TEST_F(DbaseJournal, AMovedHandleLeavesNothingOfItsOldStateBehind) {
  write_file("SHORT", "0123456789");
  write_file("LONG", std::string(1000, 'x'));
  ByteFile moved_to("SHORT");
  moved_to.lock(ByteFile::Lock::kExclusive);
  moved_to.hold_writes();
  std::array<char, 16> bytes{};
  moved_to.read_past_cache(1, bytes);
  moved_to = ByteFile("LONG");
  EXPECT_EQ(moved_to.length(), 1000);

  write_file("A.DBF", people_table(3));
  write_file("B.DBF", people_table(3));
  Table a("A.DBF");
  Table b("B.DBF");
  a.append({"", "4", "Person 4"});
  a = std::move(b);
  EXPECT_FALSE(fs::exists(journal_of("A.DBF")));
  EXPECT_EQ(a.name(), "B.DBF");

  // In the middle of a change: rolled back, not half written.
  const std::string before = read_file("A.DBF");
  ByteFile changing("A.DBF");
  changing.lock(ByteFile::Lock::kExclusive);
  changing.begin_change();
  changing.write(200, std::string(300'000, 'z'));  // more than is held: part reaches the file
  changing = ByteFile("SHORT");
  EXPECT_EQ(read_file("A.DBF"), before);
  EXPECT_FALSE(fs::exists(journal_of("A.DBF")));
}

// A second handle of the process on a table the first holds under its lock
// is refused at once, rather than wait for the thread that waits.
TEST_F(DbaseJournal, ASecondHandleOnALockedTableIsRefusedAtOnce) {
  write_file("T.DBF", people_table(3));
  Table first("T.DBF");
  Table second("T.DBF");
  first.lock();
  EXPECT_EQ(fatal_error_of([] { Table third("T.DBF"); }).code(), ErrorCode::kFileAlreadyOpen);
  const platform::FatalError error = fatal_error_of([&] { second.read(1); });
  EXPECT_EQ(error.code(), ErrorCode::kFileAlreadyOpen);
  EXPECT_STREQ(error.what(), "File already open: 'T.DBF'");
  first.append({"", "4", "Person 4"});
  first.unlock();
  EXPECT_EQ(second.read(4)[2], "Person 4              ");
}

// Against a power loss: the journal and its folder on the disk before the
// table's first byte changes, the table on the disk before the journal is
// finished. Without it, nothing is synced.
TEST_F(DbaseJournal, PowerLossModeSyncsInTheOrderARollbackJournalNeeds) {
  write_file("T.DBF", people_table(3));
  Table table("T.DBF");
  const auto calls_of = [&](const std::string& name) {
    syscall_faults().record = true;
    syscall_faults().calls.clear();
    table.append({"", "9", name});
    syscall_faults().record = false;
    return syscall_faults().calls;
  };
  const std::vector<std::string> unsynced = calls_of("Killed");
  EXPECT_EQ(
      std::count_if(unsynced.begin(), unsynced.end(),
                    [](const std::string& call) { return call.find("sync") != std::string::npos; }),
      0);
  SetTableDurability(TableDurability::kPowerLoss);
  fs::remove(journal_of("T.DBF"));
  for (const bool first_change : {true, false}) {
    SCOPED_TRACE(first_change);
    // The journal made anew, then kept for the next change.
    if (first_change) table = Table("T.DBF");
    const std::vector<std::string> calls = calls_of("Synced");
    const auto at = [&](const std::string& call) {
      return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // The journal's descriptor is the one its first write goes to.
    const auto first_pwrite = std::find_if(
        calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("pwrite", 0) == 0; });
    ASSERT_NE(first_pwrite, calls.end());
    const std::string journal_fd = first_pwrite->substr(7);
    const auto table_write = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) {
      return c.rfind("pwrite", 0) == 0 && c != "pwrite " + journal_fd;
    });
    ASSERT_NE(table_write, calls.end());
    const std::string table_fd = table_write->substr(7);
    const auto journal_synced = at("fdatasync " + journal_fd);
    EXPECT_LT(journal_synced, table_write - calls.begin());
    if (first_change) {
      EXPECT_LT(at("linkat -1"), table_write - calls.begin());
      EXPECT_LT(journal_synced, at("linkat -1"));
      // The folder, after the link.
      const auto folder_synced =
          std::find_if(calls.begin() + at("linkat -1"), calls.end(),
                       [](const std::string& c) { return c.rfind("fsync", 0) == 0; });
      EXPECT_LT(folder_synced - calls.begin(), table_write - calls.begin());
    }
    const auto table_synced = at("fdatasync " + table_fd);
    const auto last_journal_write =
        calls.rend() - std::find(calls.rbegin(), calls.rend(), "pwrite " + journal_fd) - 1;
    EXPECT_LT(table_synced, last_journal_write);
    EXPECT_LT(last_journal_write, static_cast<std::ptrdiff_t>(calls.size()));
  }
}

}  // namespace
}  // namespace kalvent::toolkit
