// Memo fields read (dBASE III .DBT, FoxPro .FPT) and written with the table
// in one journal, whole after a kill; the deletion flag, mark, recall and
// pack, as python3-dbfread and python3-dbf read them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "fatal_error_of.h"
#include "kill_at_call.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;
using testing::read_file;
using testing::write_file;

const fs::path kFixtures = KALVENT_SOURCE_DIR "/tests/fixtures/dbf";

std::string unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

struct PeerRecord {
  bool deleted = false;
  std::vector<std::string> values;
  bool operator==(const PeerRecord&) const = default;
};

// What a peer reads, through tests/support/dbf_peer.py's mode.
std::vector<PeerRecord> peer(const std::string& mode, const fs::path& table,
                             const std::string& encoding = "") {
  std::vector<std::string> arguments = {testing::kDebianPython,
                                        KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py", mode,
                                        table.string()};
  if (!encoding.empty()) arguments.push_back(encoding);
  const testing::ProcessResult result = testing::run_process(arguments);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<PeerRecord> records;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    PeerRecord record;
    std::string word;
    words >> word;
    record.deleted = word == "deleted";
    while (words >> word) record.values.push_back(unhex(word));
    records.push_back(record);
  }
  return records;
}

// The door's reading of the named fields, in the peers' order (python3-dbf
// keeps the file's; dbfread puts the deleted ones last).
std::vector<PeerRecord> door(Table& table, const std::vector<std::string>& fields,
                             bool deleted_last) {
  std::vector<PeerRecord> live, deleted;
  for (const Record& record : table.records()) {
    PeerRecord read{record.deleted(), {}};
    for (const std::string& field : fields) {
      // The peers' values are shown without trailing blanks.
      std::string text = record.text(field);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      read.values.push_back(text);
    }
    (record.deleted() && deleted_last ? deleted : live).push_back(read);
  }
  live.insert(live.end(), deleted.begin(), deleted.end());
  return live;
}

class MemoAndFlag : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* module : {"dbfread", "dbf"}) {
      const std::string missing = testing::missing_python_module(module);
      if (!missing.empty()) GTEST_SKIP() << missing;
    }
  }
  testing::ScopedTempDir dir_;
};

const std::vector<FieldDescriptor> kMemoFields = {
    {}, MakeField("NAME", 'C', 12), MakeField("NOTES", 'M', 10), MakeField("QTY", 'N', 5)};

TEST_F(MemoAndFlag, MemoTablesReadAsDbfreadReadsThem) {
  fs::copy(kFixtures / "dbase_83.dbf", "D83.DBF");
  fs::copy(kFixtures / "dbase_83.dbt", "D83.DBT");
  Table table("D83.DBF", platform::ByteFile::Access::kReadOnly, {"ISO-8859-1"});
  EXPECT_EQ(table.memo_file_name(), "D83.DBT");
  std::vector<PeerRecord> read = peer("decoded", "D83.DBF", "latin1");
  for (PeerRecord& record : read) record.values = {record.values[6], record.values[11]};
  EXPECT_EQ(door(table, {"NAME", "DESC"}, true), read);
  EXPECT_GT(table.get(1).text("DESC").size(), 200u);

  // A FoxPro table and its .fpt, by python3-dbf, in cp1251.
  testing::run_process(
      {testing::kDebianPython, KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py", "fpt", "FOX.DBF"});
  Table fox("FOX.DBF");
  EXPECT_EQ(fox.encoding(), "CP1251");
  EXPECT_EQ(door(fox, {"NAME", "NOTES"}, true), peer("decoded", "FOX.DBF"));
  EXPECT_EQ(fox.get(2).text("NOTES"), "short");

  // The memo file gone: the memo says so, the other fields still read.
  fs::remove("D83.DBT");
  Table without("D83.DBF");
  const Record first = without.get(1);
  EXPECT_EQ(first.text("ID"), "87");
  const platform::FatalError missing = testing::fatal_error_of([&] { (void)first.text("DESC"); });
  EXPECT_EQ(missing.code(), ErrorCode::kFileNotFound);
  EXPECT_EQ(missing.file_name(), "D83.DBT");
}

// dBASE III memos ended by one 0x1A, with NUL bytes in the pointer.
TEST_F(MemoAndFlag, LenientMemoPointersAndEndsRead) {
  {
    Table table = Table::Create("L.DBF", kMemoFields, {});
    table.add({{"NAME", "a"}, {"NOTES", "first"}});
  }
  std::string memo = read_file("L.DBT");
  memo.replace(512, 7, std::string("first\x1A", 6) + "X");
  write_file("L.DBT", memo);
  std::string bytes = read_file("L.DBF");
  const std::size_t pointer = 32 * 4 + 1 + 1 + 12;
  bytes.replace(pointer, 10,
                std::string("\0\0\0\0\0\0\0\0\0"
                            "1",
                            10));
  write_file("L.DBF", bytes);
  EXPECT_EQ(Table("L.DBF").get(1).text("NOTES"), "first");
}

// Memos written through the door are read back by both peers; a changed
// memo goes to the end, the old blocks left until a pack.
TEST_F(MemoAndFlag, WrittenMemosReadBackByThePeers) {
  const std::string longer(1500, 'L');
  {
    Table table = Table::Create("M.DBF", kMemoFields, {"CP1251"});
    table.add({{"NAME", "Анна"}, {"NOTES", "Привет, мир"}, {"QTY", "3"}});
    table.add({{"NAME", "Bo"}, {"QTY", "4"}});
    table.add({{"NAME", "Cy"}, {"NOTES", longer}});
    table.set(2, "NOTES", "second\r\nlines");
    table.set(1, "NOTES", "changed");
  }
  const std::vector<PeerRecord> expected = {
      {false, {"Анна", "changed", "3"}},
      {false, {"Bo", "second\r\nlines", "4"}},
      {false, {"Cy", longer, ""}},
  };
  EXPECT_EQ(peer("decoded", "M.DBF"), expected);
  EXPECT_EQ(peer("pydbf", "M.DBF"), expected);
  Table table("M.DBF");
  EXPECT_EQ(door(table, {"NAME", "NOTES", "QTY"}, true), expected);
  // The header block, three memos (1500 bytes take three blocks), two changed.
  EXPECT_EQ(fs::file_size("M.DBT"), 512u * (1 + 1 + 3 + 1 + 1));
}

// A memo write killed at any system call leaves both files as they were
// before it or as they are after it.
TEST_F(MemoAndFlag, AKilledMemoWriteLeavesBothFilesWhole) {
  {
    Table table = Table::Create("K.DBF", kMemoFields, {});
    table.add({{"NAME", "a"}, {"NOTES", std::string(3000, 'a')}});
    table.add({{"NAME", "b"}, {"NOTES", "b"}});
  }
  const std::string table_before = read_file("K.DBF");
  const std::string memo_before = read_file("K.DBT");
  const auto change = [] {
    Table table("K.DBF");
    table.set(2, "NOTES", std::string(70'000, 'n'));
    table.add({{"NAME", "c"}, {"NOTES", "c"}});
  };
  const testing::KillOutcome whole = testing::kill_at_call(0, change);
  ASSERT_EQ(whole.exit_status, 0);
  const std::string table_after = read_file("K.DBF");
  const std::string memo_after = read_file("K.DBT");
  const auto as_found = [] {
    { Table("K.DBF").get(1); }
    return std::make_pair(read_file("K.DBF"), read_file("K.DBT"));
  };
  int whole_changes = 0;
  for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, testing::kill_trials(40))) {
    write_file("K.DBF", table_before);
    write_file("K.DBT", memo_before);
    fs::remove("K.DBF-journal");
    testing::kill_at_call(call, change);
    const auto [table, memo] = as_found();
    // The set and the add are two changes: the set alone may stand.
    const bool before = table == table_before && memo == memo_before;
    const bool after = table == table_after && memo == memo_after;
    const bool between = !before && !after &&
                         Table("K.DBF").get(2).text("NOTES").size() == 70'000 &&
                         Table("K.DBF").count() == 2;
    EXPECT_TRUE(before || after || between) << "killed at call " << call << " of " << whole.calls;
    if (after) ++whole_changes;
  }
  EXPECT_GT(whole_changes, 0);
}

// Mark, recall and pack, as both peers read the table after.
TEST_F(MemoAndFlag, MarkRecallAndPackAsThePeersReadThem) {
  {
    Table table = Table::Create("P.DBF", kMemoFields, {});
    for (const char* name : {"one", "two", "three", "four", "five"}) {
      table.add({{"NAME", name}, {"NOTES", std::string(name) + std::string(600, '.')}});
    }
    table.mark_deleted(2, true);
    table.mark_deleted(4, true);
    table.mark_deleted(5, true);
    table.mark_deleted(5, false);
    EXPECT_TRUE(table.get(2).deleted());
    EXPECT_FALSE(table.get(5).deleted());
  }
  const auto names = [](const std::vector<PeerRecord>& records) {
    std::vector<std::string> shown;
    for (const PeerRecord& record : records) {
      shown.push_back((record.deleted ? "*" : "") + record.values[0]);
    }
    return shown;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(peer("pydbf", "P.DBF")), (Names{"one", "*two", "three", "*four", "five"}));
  EXPECT_EQ(names(peer("decoded", "P.DBF")), (Names{"one", "three", "five", "*two", "*four"}));
  const auto memo_before = fs::file_size("P.DBT");
  {
    Table table("P.DBF");
    table.pack();
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(table.get(3).text("NOTES"), "five" + std::string(600, '.'));
  }
  EXPECT_EQ(names(peer("pydbf", "P.DBF")), (Names{"one", "three", "five"}));
  const std::vector<PeerRecord> read = peer("decoded", "P.DBF");
  EXPECT_EQ(names(read), (Names{"one", "three", "five"}));
  EXPECT_EQ(read[1].values[1], "three" + std::string(600, '.'));
  // The memo file's next free block follows the three memos kept.
  const std::string memo = read_file("P.DBT");
  EXPECT_EQ(static_cast<unsigned char>(memo[0]), 1 + 3 * 2);
  // Cut there: the removed records' memos are gone from the file.
  EXPECT_EQ(fs::file_size("P.DBT"), 512u * (1 + 3 * 2));
  EXPECT_LT(fs::file_size("P.DBT"), memo_before);
  EXPECT_EQ(testing::fatal_error_of([] { Table("P.DBF").mark_deleted(4, true); }).code(),
            ErrorCode::kBadRecordNumber);
}

}  // namespace
}  // namespace kalvent::toolkit
