// Pack cuts the dead bytes: the table after its end mark, the memo file
// after its next free block, in one change; other readers agree with what
// is left, and a pack killed at any system call leaves both files whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "kill_at_call.h"
#include "temp_dir.h"
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// NAME C(12), NOTES M(10): 23-byte records after a 97-byte header.
const std::vector<FieldDescriptor> kMemoFields = {
    {}, MakeField("NAME", 'C', 12), MakeField("NOTES", 'M', 10)};
const std::vector<FieldDescriptor> kPlainFields = {{}, MakeField("NAME", 'C', 12)};
constexpr std::uintmax_t kMemoHeader = 32 * 3 + 1;
constexpr std::uintmax_t kMemoRecord = 1 + 12 + 10;
constexpr std::uintmax_t kPlainHeader = 32 * 2 + 1;
constexpr std::uintmax_t kPlainRecord = 1 + 12;

std::string name_of(int record) { return "R" + std::to_string(record); }

// A memo of 600 bytes takes two blocks with its end.
std::string notes_of(int record) { return name_of(record) + std::string(598, '.'); }

void make_table(const std::string& file, bool memos, int records, const std::set<int>& deleted) {
  Table table = Table::Create(file, memos ? kMemoFields : kPlainFields, {});
  for (int record = 1; record <= records; ++record) {
    if (memos) {
      table.add({{"NAME", name_of(record)}, {"NOTES", notes_of(record)}});
    } else {
      table.add({{"NAME", name_of(record)}});
    }
  }
  for (const int record : deleted) table.mark_deleted(record, true);
}

TEST(Pack, CutsTheTableAfterItsEndMarkAndTheMemoFileAfterItsNextFreeBlock) {
  struct Case {
    bool memos;
    int records;
    std::set<int> deleted;
  };
  const std::vector<Case> cases = {
      {true, 5, {2, 4}},  {true, 5, {}},  {true, 4, {1, 2, 3, 4}}, {true, 6, {6}},
      {false, 5, {1, 5}}, {false, 3, {}}, {false, 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir dir;
    make_table("P.DBF", c.memos, c.records, c.deleted);
    { Table("P.DBF").pack(); }
    const std::size_t kept = static_cast<std::size_t>(c.records) - c.deleted.size();
    const std::string label = (c.memos ? "memos, " : "no memos, ") + std::to_string(c.records) +
                              " records, " + std::to_string(c.deleted.size()) + " deleted";
    const std::uintmax_t header = c.memos ? kMemoHeader : kPlainHeader;
    const std::uintmax_t record = c.memos ? kMemoRecord : kPlainRecord;
    const std::string table = read_file("P.DBF");
    EXPECT_EQ(table.size(), header + kept * record + 1) << label;
    EXPECT_EQ(table.back(), '\x1A') << label;
    if (c.memos) {
      // Block 0, then two blocks for each memo kept.
      EXPECT_EQ(fs::file_size("P.DBT"), 512 * (1 + 2 * kept)) << label;
    }
    Table reopened("P.DBF", platform::ByteFile::Access::kReadOnly);
    std::vector<std::string> names;
    for (const Record& r : reopened.records()) {
      names.push_back(r.text("NAME"));
      if (c.memos) {
        EXPECT_EQ(r.text("NOTES"), notes_of(std::stoi(r.text("NAME").substr(1))));
      }
    }
    std::vector<std::string> expected;
    for (int r = 1; r <= c.records; ++r) {
      if (!c.deleted.contains(r)) expected.push_back(name_of(r));
    }
    EXPECT_EQ(names, expected) << label;
    EXPECT_EQ(CheckTable("P.DBF"), "") << label;
  }
}

TEST(Pack, OtherReadersReadThePackedFilesAsTheDoorDoes) {
  for (const char* module : {"dbfread", "dbf"}) {
    const std::string missing = testing::missing_python_module(module);
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  testing::ScopedTempDir dir;
  make_table("P.DBF", true, 6, {1, 3, 6});
  { Table("P.DBF").pack(); }
  std::vector<std::string> door;
  Table table("P.DBF");
  for (const Record& r : table.records()) {
    std::string line = "live";
    for (const std::string& text : {r.text("NAME"), r.text("NOTES")}) {
      std::string hex;
      for (const unsigned char c : text) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
      }
      line += " " + hex;
    }
    door.push_back(line);
  }
  ASSERT_EQ(door.size(), 3u);
  EXPECT_EQ(testing::peer_lines("decoded", "P.DBF"), door);
  // python3-dbf puts the flag first, as the word dbfread's mode gives.
  EXPECT_EQ(testing::peer_lines("pydbf", "P.DBF"), door);
}

// Both files as the next user finds them, once a pending journal is rolled back.
std::pair<std::string, std::string> as_found() {
  { Table("K.DBF").get(1); }
  return {read_file("K.DBF"), read_file("K.DBT")};
}

TEST(Pack, AKilledPackLeavesBothFilesAsBeforeOrBothAsAfter) {
  testing::ScopedTempDir dir;
  // Memos past a pack piece's worth of blocks, so the memo file's cut and
  // the moves span several writes.
  {
    Table table = Table::Create("K.DBF", kMemoFields, {});
    for (int record = 1; record <= 12; ++record) {
      table.add({{"NAME", name_of(record)}, {"NOTES", std::string(30'000, 'a' + record)}});
    }
    for (const int record : {1, 4, 5, 9}) table.mark_deleted(record, true);
  }
  const std::pair<std::string, std::string> before = {read_file("K.DBF"), read_file("K.DBT")};
  const auto pack = [] { Table("K.DBF").pack(); };
  const testing::KillOutcome whole = testing::kill_at_call(0, pack);
  ASSERT_EQ(whole.exit_status, 0);
  const std::pair<std::string, std::string> after = as_found();
  ASSERT_LT(after.first.size(), before.first.size());
  ASSERT_LT(after.second.size(), before.second.size());
  int before_count = 0, after_count = 0;
  for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, testing::kill_trials(60))) {
    write_file("K.DBF", before.first);
    write_file("K.DBT", before.second);
    fs::remove("K.DBF-journal");
    testing::kill_at_call(call, pack);
    const std::pair<std::string, std::string> found = as_found();
    if (found == before) {
      ++before_count;
    } else if (found == after) {
      ++after_count;
    } else {
      ADD_FAILURE() << "a kill at call " << call << " of " << whole.calls << " left the table "
                    << found.first.size() << " bytes, the memo file " << found.second.size();
    }
  }
  EXPECT_GT(before_count, 0);
  EXPECT_GT(after_count, 0);
}

}  // namespace
}  // namespace kalvent::toolkit
