// Every routine counts the records from the file as it is when called,
// whatever the caller loaded and whatever the header claims.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <set>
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

using platform::ByteFile;
using platform::ErrorCode;
using testing::Column;
using testing::fatal_error_of;
using testing::in_processes;
using testing::read_file;
using testing::record_of;
using testing::table_bytes;
using testing::write_file;

class DbaseCounts : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({2025, 6, 30}); }
  void TearDown() override { platform::machine().reset(); }
  testing::ScopedTempDir dir_;
};

const std::vector<Column> kNames = {{"NAME", 'C', 10}};
constexpr std::size_t kHeader = 65;  // one descriptor
constexpr std::size_t kRecord = 11;

// "Person 1" ... as records of kNames.
std::string people_table(int count) {
  std::vector<std::string> records;
  for (int i = 1; i <= count; ++i) {
    records.push_back(record_of(kNames, ' ', {"Person " + std::to_string(i)}));
  }
  return table_bytes({.fields = kNames, .records = records});
}

std::string name_of(Table& table, std::int64_t record) {
  std::string name = table.read(record)[1];
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// What dbfread reads after the date line: the count, then one line a record.
std::vector<std::string> dbfread_lines(const std::string& name) {
  std::vector<std::string> lines = testing::peer_lines("values", name);
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// b.remove(1); b.close(); a.remove(1): two removals, from a count of 10 to
// one of 8, each record once, the end mark after the last.
TEST_F(DbaseCounts, TwoHandlesRemovingInTurnLeaveEightRecords) {
  write_file("P.DBF", people_table(10));
  Table a("P.DBF");
  Table b("P.DBF");
  EXPECT_TRUE(b.remove(1));
  b.close();
  EXPECT_TRUE(a.remove(1));
  EXPECT_EQ(a.count(), 8);
  EXPECT_EQ(a.header().record_count, 8);
  a.close();
  Table table("P.DBF");
  ASSERT_EQ(table.count(), 8);
  for (int record = 1; record <= 8; ++record) {
    EXPECT_EQ(name_of(table, record), "Person " + std::to_string(record + 2));
  }
  EXPECT_EQ(read_file("P.DBF")[kHeader + 8 * kRecord], '\x1A');
  if (testing::missing_python_module("dbfread").empty()) {
    const std::vector<std::string> lines = dbfread_lines("P.DBF");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "count 8");
    EXPECT_EQ(lines[1], "live 'Person 3'");
    EXPECT_EQ(lines[8], "live 'Person 10'");
  }
}

// Each process holds one handle loaded once: the appender's records all
// stay, the remover takes only the records it was asked for.
TEST_F(DbaseCounts, AnAppenderBesideARemoverLosesNoAppendedRecord) {
  write_file("P.DBF", people_table(250));
  const auto appender = [] {
    Table table("P.DBF");
    for (int i = 1; i <= 2000; ++i) table.append({"", "New " + std::to_string(i)});
  };
  const auto remover = [] {
    Table table("P.DBF");
    for (int i = 1; i <= 200; ++i) {
      if (!table.remove(1)) throw std::runtime_error("record 1 was not removed");
    }
  };
  ASSERT_EQ(in_processes({appender, remover}), "");
  Table table("P.DBF");
  ASSERT_EQ(table.count(), 2050);
  std::set<std::string> names;
  for (std::int64_t record = 1; record <= table.count(); ++record) {
    names.insert(name_of(table, record));
  }
  EXPECT_EQ(names.size(), 2050u);
  for (int i = 1; i <= 2000; ++i) EXPECT_TRUE(names.contains("New " + std::to_string(i))) << i;
  for (int i = 201; i <= 250; ++i) EXPECT_TRUE(names.contains("Person " + std::to_string(i))) << i;
  if (testing::missing_python_module("dbfread").empty()) {
    EXPECT_EQ(dbfread_lines("P.DBF").size(), 2051u);
  }
}

// Handle A loaded at 10 records, B appends: A's search reaches B's record,
// through the handle and through FindRecord with A's arrays.
TEST_F(DbaseCounts, FindReachesARecordAnotherHandleAppended) {
  write_file("P.DBF", people_table(10));
  Table a("P.DBF");
  ByteFile file("P.DBF");
  TableHeaders headers;
  TableDescriptors descriptors;
  LoadTableLayout(file, 1, headers, descriptors);
  Table b("P.DBF");
  EXPECT_EQ(b.append({"", "Zed"}), 11);
  EXPECT_EQ(a.count(), 10);
  EXPECT_EQ(a.find("Zed", 1, 2), 11);
  EXPECT_EQ(FindRecord(file, 1, "Zed", 1, headers, descriptors, 2), 11);
  EXPECT_EQ(name_of(a, 11), "Zed");
}

// Three records whose header claims another count.
std::string three_records_counted(std::uint32_t count, bool end_mark = true) {
  std::string bytes = people_table(3);
  if (!end_mark) bytes.pop_back();
  testing::put_little_endian(bytes, 4, count, 4);
  return bytes;
}

struct Outcome {
  std::optional<ErrorCode> refusal;  // else the call's result
  std::int64_t result = 0;
  std::int64_t count_after = 0;  // the file's header and the caller's
};

// One table of cases per routine: the call on a fresh copy of the file, its
// result or refusal; a refused call leaves the file as it was.
template <typename Case, typename Call>
void run_cases(const std::vector<Case>& cases, Call call) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("T.DBF", c.bytes);
    ByteFile file("T.DBF");
    TableHeaders headers;
    TableDescriptors descriptors;
    LoadTableLayout(file, 1, headers, descriptors);
    if (c.outcome.refusal) {
      EXPECT_EQ(fatal_error_of([&] { call(c, file, headers, descriptors); }).code(),
                *c.outcome.refusal);
      file.close();
      EXPECT_EQ(read_file("T.DBF"), c.bytes);
      continue;
    }
    EXPECT_EQ(call(c, file, headers, descriptors), c.outcome.result);
    file.close();
    const std::string after = read_file("T.DBF");
    TableHeaders fresh;
    TableDescriptors fresh_descriptors;
    ByteFile again("T.DBF");
    LoadTableLayout(again, 1, fresh, fresh_descriptors);
    EXPECT_EQ(fresh[1].record_count, c.outcome.count_after);
    EXPECT_EQ(headers[1].record_count, fresh[1].record_count);
  }
}

struct RemoveCase {
  std::string what;
  std::string bytes;
  float record;
  Outcome outcome;
};

TEST_F(DbaseCounts, RemoveRecordWorksOnTheRecordsTheFileHolds) {
  const std::string claims_more = three_records_counted(1'000'000'000);
  const std::string claims_fewer = three_records_counted(1);
  run_cases(
      std::vector<RemoveCase>{
          {"past a claimed count's file", claims_more, 5, {ErrorCode::kBadRecordNumber}},
          {"after a claimed count's file", claims_more, 4, {ErrorCode::kBadRecordNumber}},
          {"last of a claimed count's file", claims_more, 3, {{}, 0, 2}},
          {"first of a claimed count's file", claims_more, 1, {{}, 0, 2}},
          {"in the file, past the count", claims_fewer, 2, {{}, 1, 1}},
          {"past the file, past the count", claims_fewer, 4, {ErrorCode::kBadRecordNumber}},
          {"the counted one", claims_fewer, 1, {{}, 0, 0}},
          {"after the last", people_table(3), 4, {ErrorCode::kBadRecordNumber}},
          {"the last", people_table(3), 3, {{}, 0, 2}},
      },
      [](const RemoveCase& c, ByteFile& file, TableHeaders& headers, TableDescriptors&) {
        return std::int64_t{RemoveRecord(c.record, file, 1, headers)};
      });
  // The removal from a claimed count moves the file's records and marks
  // the end after the new last one.
  write_file("T.DBF", claims_more);
  {
    Table table("T.DBF");
    EXPECT_TRUE(table.remove(1));
    EXPECT_EQ(name_of(table, 2), "Person 3");
  }
  EXPECT_EQ(read_file("T.DBF")[kHeader + 2 * kRecord], '\x1A');
}

struct AppendCase {
  std::string what;
  std::string bytes;
  Outcome outcome;
};

// go-dbf's lessThanActualRecords and its kin: the new record follows every
// record before the end mark, and the count is then the file's.
TEST_F(DbaseCounts, AppendRecordFollowsEveryRecordBeforeTheEndMark) {
  // As a removal leaves it: the file keeps its length, the end mark after
  // the new last record.
  std::string removed = people_table(4);
  testing::put_little_endian(removed, 4, 3, 4);
  removed[kHeader + 3 * kRecord] = '\x1A';
  std::string cut = people_table(3);
  cut.resize(cut.size() - 6);
  const std::vector<AppendCase> cases = {
      {"counted 1 of 3", three_records_counted(1), {{}, 4, 4}},
      {"counted 0 of 3, no end mark", three_records_counted(0, false), {{}, 4, 4}},
      {"claims 10^9 of 3", three_records_counted(1'000'000'000), {{}, 4, 4}},
      {"claims 2^32 - 1 of 3", three_records_counted(0xFFFFFFFF), {{}, 4, 4}},
      {"counts its 3", people_table(3), {{}, 4, 4}},
      {"after a removal", removed, {{}, 4, 4}},
      {"the last record cut short", cut, {{}, 3, 3}},
  };
  run_cases(cases, [](const AppendCase&, ByteFile& file, TableHeaders& headers,
                      TableDescriptors& descriptors) {
    return static_cast<std::int64_t>(AppendRecord(file, 1, headers, descriptors, {"", "Zed"}));
  });
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("T.DBF", c.bytes);
    Table("T.DBF").append({"", "Zed"});
    const std::string after = read_file("T.DBF");
    const std::size_t at = kHeader + static_cast<std::size_t>(c.outcome.result - 1) * kRecord;
    // The records before it are as they were, the end mark after it.
    EXPECT_EQ(after.substr(kHeader, at - kHeader), c.bytes.substr(kHeader, at - kHeader));
    EXPECT_EQ(after.substr(at), record_of(kNames, ' ', {"Zed"}) + "\x1A");
    if (testing::missing_python_module("dbfread").empty()) {
      const std::vector<std::string> lines = dbfread_lines("T.DBF");
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.outcome.count_after) + 1);
      EXPECT_EQ(lines.back(), "live 'Zed'");
    }
  }
}

struct UpdateCase {
  std::string what;
  std::string bytes;
  float count;
  Outcome outcome;
};

TEST_F(DbaseCounts, UpdateTableHeaderWritesOnlyACountTheFileHolds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  run_cases(
      std::vector<UpdateCase>{
          {"negative", people_table(3), -5, {ErrorCode::kIllegalFunctionCall}},
          {"not a number", people_table(3), nan, {ErrorCode::kIllegalFunctionCall}},
          {"past the records", people_table(3), 4, {ErrorCode::kBadRecordNumber}},
          {"past a claimed count's records",
           three_records_counted(1'000'000'000),
           1e9f,
           {ErrorCode::kBadRecordNumber}},
          {"the file's records", three_records_counted(1'000'000'000), 3, {{}, 1, 3}},
          {"fewer", people_table(3), 2, {{}, 0, 2}},
          {"none", people_table(3), 0, {{}, 0, 0}},
          {"the same", people_table(3), 3, {{}, 0, 3}},
      },
      [](const UpdateCase& c, ByteFile& file, TableHeaders& headers, TableDescriptors&) {
        return std::int64_t{UpdateTableHeader(c.count, 1, file, 1, headers)};
      });
}

// Files that are not tables: refused by every reader before anything is
// read by the header's word (`echo garbage > notdbf.dbf` claims 174,417,761
// records).
TEST_F(DbaseCounts, AFileThatIsNotATableIsALayoutNotUnderstood) {
  std::string no_record_length = people_table(2);
  testing::put_little_endian(no_record_length, 10, 0, 2);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"garbage", "garbage\n"},
      {"empty", ""},
      {"no record length", no_record_length},
      {"short header", table_bytes({.fields = kNames, .header_length = 32})},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    write_file("NOTDBF.DBF", bytes);
    const platform::FatalError error = fatal_error_of([] { Table table("NOTDBF.DBF"); });
    EXPECT_EQ(error.code(), ErrorCode::kLayoutNotUnderstood);
    EXPECT_STREQ(error.what(), "Table layout not understood: 'NOTDBF.DBF'");
    EXPECT_EQ(read_file("NOTDBF.DBF"), bytes);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
