// Tables that other programs wrote, other handles and other processes at the
// same time, and headers that lie: read as they are, never damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "dbf_table.h"
#include "fatal_error_of.h"
#include "in_child.h"
#include "run_process.h"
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
using testing::in_processes;
using testing::read_file;
using testing::record_of;
using testing::table_bytes;
using testing::write_file;

class DbaseSafety : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({2026, 12, 25}); }
  void TearDown() override { platform::machine().reset(); }
  testing::ScopedTempDir dir_;
};

const std::vector<Column> kCountries = {{"NAME", 'C', 40}, {"POP_EST", 'N', 14, 0}};

// A Visual FoxPro table (0x30): two fields, the 0x0D, then a 263-byte block
// whose bytes would read as descriptors of long fields.
std::string foxpro_table() {
  std::string bytes =
      table_bytes({.fields = kCountries,
                   .records = {record_of(kCountries, ' ', {"Somalia", "      15442905"}),
                               record_of(kCountries, ' ', {"Chile", "      18952038"}),
                               record_of(kCountries, ' ', {"Peru", "      32510453"})}});
  bytes[0] = 0x30;
  std::string trailer(263, '\0');
  for (std::size_t at = 0; at + 32 <= trailer.size(); at += 32) {
    trailer.replace(at, 4, "JUNK");
    trailer[at + 11] = 'C';
    trailer[at + 16] = 100;
  }
  const std::size_t terminator = 32 * 3;
  bytes.insert(terminator + 1, trailer);
  testing::put_little_endian(bytes, 8, static_cast<std::uint32_t>(terminator + 1 + 263), 2);
  return bytes;
}

// A dBASE 7 table (0x8C): its 48-byte descriptors read at 32-byte steps give
// fields that do not fill the record.
std::string dbase7_table() {
  std::string bytes = foxpro_table();
  bytes[0] = static_cast<char>(0x8C);
  return bytes;
}

// A record length shorter than the fields.
std::string short_record_table() {
  std::string bytes = table_bytes({.fields = kCountries,
                                   .records = {record_of(kCountries, ' ', {"Chile", "1"}),
                                               record_of(kCountries, ' ', {"Peru", "2"})},
                                   .record_length = 30});
  return bytes;
}

TEST_F(DbaseSafety, TheFieldListEndsAtItsTerminator) {
  write_file("FOX.DBF", foxpro_table());
  Table table("FOX.DBF");
  ASSERT_EQ(table.field_count(), 2);
  EXPECT_EQ(table.read(2), (std::vector<std::string>{
                               "", std::string("Chile") + std::string(35, ' '), "      18952038"}));
  // Written back unchanged, the table is the same bytes; so is a changed
  // record's neighbourhood.
  const std::string before = read_file("FOX.DBF");
  for (std::int32_t record = 1; record <= 3; ++record) table.write(record, table.read(record));
  table.close();
  EXPECT_EQ(read_file("FOX.DBF"), before);
  Table again("FOX.DBF");
  again.write(1, {"", "Somaliland", "5708000"});
  EXPECT_EQ(again.read(2)[1].substr(0, 6), "Chile ");
  EXPECT_EQ(again.read(3)[2], "      32510453");
}

// Every routine that would write refuses before a byte changes; reading
// stays inside each record.
TEST_F(DbaseSafety, LayoutsThatDoNotFillTheirRecordsAreNotWritten) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {{"dBASE 7", dbase7_table()},
                                   {"short record", short_record_table()}};
  const std::vector<std::pair<std::string, std::function<void(Table&)>>> writes = {
      {"WriteRecord", [](Table& t) { t.write(1, t.read(1)); }},
      {"AppendRecord", [](Table& t) { t.append(t.read(1)); }},
      {"RemoveRecord", [](Table& t) { static_cast<void>(t.remove(1)); }},
      {"UpdateTableHeader", [](Table& t) { static_cast<void>(t.update_header()); }},
  };
  for (const Case& c : cases) {
    for (const auto& [routine, write] : writes) {
      SCOPED_TRACE(c.name + ", " + routine);
      write_file("T.DBF", c.bytes);
      {
        Table table("T.DBF");
        const std::int16_t record_length = table.header().record_length;
        std::size_t read = 0;
        for (const std::string& value : table.read(2)) read += value.size();
        EXPECT_LE(read, static_cast<std::size_t>(record_length - 1));
        const platform::FatalError error = fatal_error_of([&] { write(table); });
        EXPECT_EQ(error.code(), ErrorCode::kLayoutNotUnderstood);
        EXPECT_STREQ(error.what(), "Table layout not understood: 'T.DBF'");
      }
      EXPECT_EQ(read_file("T.DBF"), c.bytes);
    }
  }
}

// A header that claims more records than the file holds never makes a write
// run past the file (a sparse file of gigabytes).
TEST_F(DbaseSafety, AWritePastTheFilesRecordsIsABadRecordNumber) {
  const std::vector<Column> fields = {{"A", 'C', 3}};
  std::string bytes =
      table_bytes({.fields = fields,
                   .records = {record_of(fields, ' ', {"one"}), record_of(fields, ' ', {"two"})},
                   .record_count = 2'000'000'000});
  write_file("LIAR.DBF", bytes);
  {
    Table table("LIAR.DBF");
    for (const auto& write : std::vector<std::function<void()>>{
             [&] {
               table.write(4, {"", "far"});
             },
             [&] {
               table.write(1'999'999'999, {"", "far"});
             },
         }) {
      EXPECT_EQ(fatal_error_of(write).code(), ErrorCode::kBadRecordNumber);
    }
  }
  EXPECT_EQ(read_file("LIAR.DBF"), bytes);
  // The record right after the last whole one is an append, the end mark
  // after it; so is AppendRecord's, counted as the file then holds it.
  {
    Table table("LIAR.DBF");
    EXPECT_EQ(table.count(), 2);
    table.write(3, {"", "new"});
    EXPECT_EQ(table.read(3)[1], "new");
    EXPECT_EQ(fs::file_size("LIAR.DBF"), bytes.size() + 4);
    EXPECT_EQ(table.append({"", "end"}), 4);
    EXPECT_EQ(table.count(), 4);
  }
  EXPECT_EQ(fs::file_size("LIAR.DBF"), bytes.size() + 8);
  EXPECT_EQ(Table("LIAR.DBF").read(4)[1], "end");
}

// Appends, with and without the caller's lock, to tables that do not hold
// what their header says: a header too short for itself, a file that ends
// inside its header. Refused, nothing written.
TEST_F(DbaseSafety, AnAppendNeverLandsInsideTheHeaderOrPastTheFile) {
  std::string no_room(12, '\0');
  no_room[0] = 0x03;
  no_room[8] = 10;  // header length 10, record length 1: no fields
  no_room[10] = 1;
  // A header of 328 bytes (room for a block after the 0x0D) cut at 100.
  std::string cut =
      table_bytes({.fields = {{"A", 'C', 3}}, .end_mark = false, .header_length = 328});
  cut.resize(100, '\0');
  const std::vector<std::pair<std::string, ErrorCode>> cases = {
      {no_room, ErrorCode::kLayoutNotUnderstood}, {cut, ErrorCode::kBadRecordNumber}};
  for (const auto& [bytes, refusal] : cases) {
    for (const bool locked : {false, true}) {
      SCOPED_TRACE(locked ? "locked" : "unlocked");
      write_file("T.DBF", bytes);
      {
        ByteFile file("T.DBF");
        TableHeaders headers;
        TableDescriptors descriptors;
        // A header too short for itself is refused by its reader as well;
        // the caller that lays it out by hand is refused by the append.
        if (bytes == no_room) {
          EXPECT_EQ(fatal_error_of([&] { LoadTableLayout(file, 1, headers, descriptors); }).code(),
                    ErrorCode::kLayoutNotUnderstood);
          TableHeader header{};
          header.version = 0x03;
          header.header_length = 10;
          header.record_length = 1;
          headers = {{}, header};
          descriptors = {{}, {{}}};
        } else {
          LoadTableLayout(file, 1, headers, descriptors);
        }
        if (locked) LockTable(file);
        EXPECT_EQ(fatal_error_of([&] {
                    AppendRecord(file, 1, headers, descriptors, {"", "abc"});
                  }).code(),
                  refusal);
        if (locked) UnlockTable(file);
      }
      EXPECT_EQ(read_file("T.DBF"), bytes);
    }
  }
}

// Handle A sees what handle B wrote after A's last call.
TEST_F(DbaseSafety, AHandleSeesWhatAnotherWrote) {
  CreateTable("T.DBF", {{}, MakeField("NAME", 'C', 10), MakeField("QTY", 'N', 5)});
  Table a("T.DBF");
  for (const char* name : {"ash", "elm", "oak", "yew"}) a.append({"", name, "1"});
  EXPECT_EQ(a.find("oak", 1), 3);
  Table b("T.DBF");
  EXPECT_EQ(b.count(), 4);
  EXPECT_EQ(b.append({"", "lime", "2"}), 5);
  a.reload();
  EXPECT_EQ(a.count(), 5);
  EXPECT_EQ(a.find("lime", 1), 5);
  // A's count is behind the file's, but an append follows B's record.
  b.append({"", "pine", "3"});
  EXPECT_EQ(a.count(), 5);
  EXPECT_EQ(a.append({"", "fir", "4"}), 7);
  EXPECT_EQ(a.count(), 7);
  b.reload();
  EXPECT_EQ(b.find("pine", 1), 6);
  EXPECT_EQ(b.find("fir", 1), 7);
}

const std::vector<FieldDescriptor> kLog = {{}, MakeField("WHO", 'C', 2), MakeField("N", 'N', 6)};

// Every counted record's flag is a blank or a deletion mark, and other
// readers read the table through.
// dbfread reads on to the end mark, past the count: where writers that count
// for themselves lowered the count over a record that another had written,
// it reads that one too.
enum class Reading { kExact, kBeyondCount };

void expect_readable(const std::string& name, std::int32_t count,
                     Reading reading = Reading::kExact) {
  Table table(name);
  EXPECT_EQ(table.count(), count);
  const std::string bytes = read_file(name);
  for (std::int32_t record = 1; record <= count; ++record) {
    const char flag = bytes[static_cast<std::size_t>(table.header().header_length) +
                            static_cast<std::size_t>(record - 1) *
                                static_cast<std::size_t>(table.header().record_length)];
    ASSERT_TRUE(flag == ' ' || flag == '*') << "record " << record;
  }
  if (testing::missing_python_module("dbfread").empty()) {
    const std::vector<std::string> lines = testing::peer_lines("values", name);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "count " + std::to_string(count));
    if (reading == Reading::kExact) {
      EXPECT_EQ(lines.size(), static_cast<std::size_t>(count) + 2) << lines.front();
    } else {
      EXPECT_GE(lines.size(), static_cast<std::size_t>(count) + 2) << lines.front();
    }
  }
}

TEST_F(DbaseSafety, TwoProcessesAppendingLoseNothing) {
  CreateTable("LOG.DBF", kLog);
  const auto appender = [](const char* who) {
    return [who] {
      Table table("LOG.DBF");
      for (int i = 1; i <= 5000; ++i) table.append({"", who, std::to_string(i)});
    };
  };
  ASSERT_EQ(in_processes({appender("A"), appender("B")}), "");
  expect_readable("LOG.DBF", 10'000);
  Table table("LOG.DBF");
  int from_a = 0;
  for (std::int32_t record = 1; record <= table.count(); ++record) {
    from_a += table.read(record)[1] == "A " ? 1 : 0;
  }
  EXPECT_EQ(from_a, 5000);
}

// The old way, counting for oneself: records may be lost, but the table is
// never left unreadable.
TEST_F(DbaseSafety, TwoProcessesCountingForThemselvesLeaveATableThatReads) {
  CreateTable("LOG.DBF", kLog);
  const auto appender = [](const char* who) {
    return [who] {
      for (int i = 1; i <= 1000; ++i) {
        ByteFile file("LOG.DBF");
        TableHeaders headers;
        TableDescriptors descriptors;
        LoadTableLayout(file, 1, headers, descriptors);
        const float next = static_cast<float>(headers[1].record_count + 1);
        WriteRecord(next, file, 1, headers, descriptors, {"", who, std::to_string(i)});
        static_cast<void>(UpdateTableHeader(next, 1, file, 1, headers));
      }
    };
  };
  ASSERT_EQ(in_processes({appender("A"), appender("B")}), "");
  const std::int32_t count = Table("LOG.DBF").count();
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 2000);
  expect_readable("LOG.DBF", count, Reading::kBeyondCount);
}

// Inside the caller's lock the appends wait in memory; the handle's own
// reads see them, the file has them at UnlockTable.
TEST_F(DbaseSafety, AppendsInsideTheLockReachTheFileAtUnlock) {
  CreateTable("LOG.DBF", kLog);
  const std::string empty = read_file("LOG.DBF");
  Table table("LOG.DBF");
  table.lock();
  for (int i = 1; i <= 300; ++i) EXPECT_EQ(table.append({"", "A", std::to_string(i)}), i);
  EXPECT_EQ(table.find("   250", 2), 250);
  EXPECT_EQ(table.read(300)[2], "   300");
  EXPECT_EQ(read_file("LOG.DBF"), empty);
  table.unlock();
  expect_readable("LOG.DBF", 300);
  // Meanwhile no other reader may look: the lock is another handle's.
  table.lock();
  table.append({"", "B", "301"});
  const auto try_to_read = [] {
    const int fd = ::open("LOG.DBF", O_RDONLY);
    struct flock request {};
    request.l_type = F_RDLCK;
    request.l_whence = SEEK_SET;
    const bool refused = ::fcntl(fd, F_OFD_SETLK, &request) != 0 && errno == EAGAIN;
    ::close(fd);
    if (!refused) throw std::runtime_error("a reader got in");
  };
  EXPECT_EQ(in_processes({try_to_read}), "");
  table.unlock();
  expect_readable("LOG.DBF", 301);
}

// A call refused inside the lock takes nothing with it: the appends before
// it still reach the file, and so do those after it.
TEST_F(DbaseSafety, ARefusedCallInsideTheLockKeepsTheCallsBeforeIt) {
  const std::vector<std::pair<const char*, std::function<void(Table&)>>> refusals = {
      {"write far past the end",
       [](Table& table) {
         table.write(1000, {"", "X", "1"});
       }},
      {"number that overflows",
       [](Table& table) {
         table.append({"", "X", "1234567"});
       }},
      {"removal of record 0", [](Table& table) { static_cast<void>(table.remove(0)); }},
  };
  for (const auto& [what, refused] : refusals) {
    SCOPED_TRACE(what);
    fs::remove("LOG.DBF");
    CreateTable("LOG.DBF", kLog);
    {
      Table table("LOG.DBF");
      table.lock();
      for (int i = 1; i <= 3; ++i) table.append({"", "A", std::to_string(i)});
      EXPECT_THROW(refused(table), platform::FatalError);
      EXPECT_EQ(table.append({"", "B", "4"}), 4);
      table.unlock();
    }
    expect_readable("LOG.DBF", 4);
    Table table("LOG.DBF");
    EXPECT_EQ(table.read(3)[2], "     3");
    EXPECT_EQ(table.read(4)[1], "B ");
  }
}

// Every real table read and written back unchanged, record by record, is
// the same bytes, whatever program wrote it.
TEST_F(DbaseSafety, RealTablesWrittenBackUnchangedKeepEveryByte) {
  const fs::path fixtures = fs::path(KALVENT_FIXTURES_DIR) / "dbf";
  for (const fs::directory_entry& entry : fs::directory_iterator(fixtures)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".md" || entry.path().extension() == ".dbt") continue;
    SCOPED_TRACE(name);
    fs::copy_file(entry.path(), name);
    const std::string before = read_file(name);
    {
      Table table(name);
      for (std::int32_t record = 1; record <= table.count(); ++record) {
        table.write(record, table.read(record));
      }
    }
    EXPECT_EQ(read_file(name), before);
  }
}

TEST_F(DbaseSafety, CreateTableMakesATableOtherReadersRead) {
  const std::vector<FieldDescriptor> fields = {{},
                                               MakeField("NAME", 'C', 16),
                                               MakeField("QTY", 'N', 5),
                                               MakeField("PRICE", 'N', 9, 2),
                                               MakeField("BIRTH", 'D', 8),
                                               MakeField("OK", 'L', 1)};
  Table table = Table::Create("NEW.DBF", fields);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.field_index("price"), 3);
  EXPECT_EQ(table.field_offset(3), 22u);
  table.append({"", "Alice", "12", "3.50", "19870301", "T"});
  table.append({"", "Bob", "7", "10.25", "", "F"});
  table.close();
  const std::string bytes = read_file("NEW.DBF");
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(bytes.substr(1, 3), std::string({126, 12, 25}));
  EXPECT_EQ(bytes.back(), '\x1A');
  if (const std::string missing = testing::missing_python_module("dbfread"); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  EXPECT_EQ(testing::peer_lines("values", "NEW.DBF"),
            (std::vector<std::string>{"date 2026-12-25", "count 2",
                                      "live 'Alice'|12|3.5|datetime.date(1987, 3, 1)|True",
                                      "live 'Bob'|7|10.25|None|False"}));
  if (testing::missing_ogrinfo().empty()) {
    EXPECT_EQ(testing::ogr_reading("NEW.DBF").feature_count, "2");
  }
}

TEST_F(DbaseSafety, CreateTableRefusesBadFieldsAndTakenNames) {
  const std::vector<std::pair<std::string, FieldDescriptor>> bad = {
      {"empty name", MakeField("", 'C', 5)},   {"long name", MakeField("ELEVENCHARS", 'C', 5)},
      {"memo", MakeField("M", 'M', 10)},       {"no length", MakeField("C", 'C', 0)},
      {"wide text", MakeField("C", 'C', 255)}, {"wide number", MakeField("N", 'N', 21)},
      {"wide float", MakeField("F", 'F', 21)}, {"decimals", MakeField("N", 'N', 5, 5)},
  };
  for (const auto& [why, field] : bad) {
    SCOPED_TRACE(why);
    EXPECT_EQ(fatal_error_of([&] {
                CreateTable("BAD.DBF", {{}, field});
              }).code(),
              ErrorCode::kIllegalFunctionCall);
    EXPECT_FALSE(fs::exists("BAD.DBF"));
  }
  EXPECT_EQ(fatal_error_of([] { CreateTable("NONE.DBF", {{}}); }).code(),
            ErrorCode::kIllegalFunctionCall);
  CreateTable("T.DBF", {{}, MakeField("WIDE", 'C', 254), MakeField("N", 'N', 20, 19)});
  write_file("mine.dbf", "a user's file");
  EXPECT_EQ(fatal_error_of([] { CreateTable("MINE.DBF", kLog); }).code(),
            ErrorCode::kFileAlreadyExists);
  EXPECT_EQ(read_file("mine.dbf"), "a user's file");
}

}  // namespace
}  // namespace kalvent::toolkit
