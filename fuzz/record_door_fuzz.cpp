// The record door through a script of calls (get, set, add, mark, recall,
// pack) on a table with a text and a memo field, against a model of its
// records. Besides no crash: every record reads as the model holds it, a
// call is refused only for a record the table does not have, the table
// passes CheckTable after every call, and after a pack the table ends at
// its end mark and the memo file after the blocks of the memos kept. The
// same script under the caller's lock leaves the same bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace {

using namespace kalvent;
using platform::ErrorCode;
using toolkit::Record;
using toolkit::Table;

constexpr const char* kTable = "DOOR.DBF";
constexpr const char* kMemo = "DOOR.DBT";
constexpr std::size_t kNameLength = 6;
// The header (two descriptors and the 0x0D) and a record (flag, NAME, NOTES).
constexpr std::size_t kHeaderBytes = 32 * 3 + 1;
constexpr std::size_t kRecordBytes = 1 + kNameLength + 10;
constexpr std::size_t kBlock = 512;

struct Row {
  bool deleted = false;
  std::string name;   // as read: without trailing blanks
  std::string notes;  // a memo
};

// Letters and blanks: texts the table holds as they are.
std::string Text(fuzzing::FuzzBytes& in, int longest) {
  std::string text;
  const int length = in.in_range(0, longest);
  for (int i = 0; i < length; ++i) text += "ab c"[in.byte() % 4];
  return text;
}

std::string AsRead(std::string name) {
  if (name.size() > kNameLength) name.resize(kNameLength);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// A memo takes whole blocks with its two end bytes.
std::size_t Blocks(const std::string& memo) {
  return memo.empty() ? 0 : (memo.size() + 2 + kBlock - 1) / kBlock;
}

void Check(Table& table, const std::vector<Row>& rows) {
  std::size_t at = 0;
  for (const Record& record : table.records()) {
    if (at >= rows.size()) fuzzing::finding("records() gives more records than the table has");
    const Row& row = rows[at++];
    if (record.deleted() != row.deleted || record.text("NAME") != row.name ||
        record.text(1) != row.notes) {
      std::fprintf(stderr, "record %zu\n", at);
      fuzzing::finding("a record reads otherwise than it was written");
    }
  }
  if (at != rows.size()) fuzzing::finding("records() gives fewer records than the table has");
}

void Run(fuzzing::FuzzBytes& in, Table& table, std::vector<Row>& rows, bool held) {
  const int calls = in.in_range(0, 12);
  for (int call = 0; call < calls; ++call) {
    const int kind = in.byte() % 6;
    // Records from 0 to one past the last: the ends are refused.
    const std::int64_t record = in.in_range(0, static_cast<int>(rows.size()) + 1);
    const bool exists = record >= 1 && record <= static_cast<std::int64_t>(rows.size());
    const auto index = static_cast<std::size_t>(exists ? record - 1 : 0);
    try {
      if (kind == 0) {
        const Record read = table.get(record);
        if (!exists) fuzzing::finding("get of a record the table does not have");
        if (read.deleted() != rows[index].deleted || read.text(0) != rows[index].name ||
            read.text("NOTES") != rows[index].notes) {
          fuzzing::finding("get reads otherwise than the record was written");
        }
      } else if (kind == 1) {
        const bool memo = in.byte() % 2 == 1;
        const std::string value = Text(in, memo ? 1200 : 9);
        table.set(record, memo ? "NOTES" : "name", value);
        if (!exists) fuzzing::finding("set of a record the table does not have");
        (memo ? rows[index].notes : rows[index].name) = memo ? value : AsRead(value);
      } else if (kind == 2) {
        const std::string name = Text(in, 9);
        const std::string notes = Text(in, 1200);
        const std::int64_t added = table.add({{"NAME", name}, {"NOTES", notes}});
        rows.push_back({false, AsRead(name), notes});
        if (added != static_cast<std::int64_t>(rows.size())) {
          fuzzing::finding("add numbers its record otherwise");
        }
      } else if (kind == 3 || kind == 4) {
        table.mark_deleted(record, kind == 3);
        if (!exists) fuzzing::finding("mark of a record the table does not have");
        rows[index].deleted = kind == 3;
      } else {
        table.pack();
        std::vector<Row> kept;
        std::size_t blocks = 1;
        for (const Row& row : rows) {
          if (row.deleted) continue;
          kept.push_back(row);
          blocks += Blocks(row.notes);
        }
        rows = kept;
        if (static_cast<std::size_t>(table.count()) != rows.size()) {
          fuzzing::finding("pack counts otherwise");
        }
        if (!held) {
          const std::size_t table_length = testing::read_file(kTable).size();
          const std::size_t memo_length = testing::read_file(kMemo).size();
          if (table_length != kHeaderBytes + rows.size() * kRecordBytes + 1 ||
              memo_length != blocks * kBlock) {
            std::fprintf(stderr, "table %zu bytes, memo file %zu for %zu records, %zu blocks\n",
                         table_length, memo_length, rows.size(), blocks);
            fuzzing::finding("pack left bytes past what it keeps");
          }
        }
      }
    } catch (const platform::FatalError& error) {
      if (error.code() != ErrorCode::kBadRecordNumber || exists) {
        std::fprintf(stderr, "call %d on record %lld: %s\n", kind, static_cast<long long>(record),
                     error.what());
        fuzzing::finding("a call refused for a reason it does not have");
      }
    }
    if (!held && !toolkit::CheckTable(kTable).empty()) {
      std::fprintf(stderr, "%s\n", toolkit::CheckTable(kTable).c_str());
      fuzzing::finding("a call left a table CheckTable finds a fault in");
    }
  }
  Check(table, rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  platform::machine().set_date({2024, 2, 29});
  std::string without_lock;
  for (const bool held : {false, true}) {
    std::remove(kTable);
    std::remove(kMemo);
    std::vector<Row> rows;
    {
      Table table = Table::Create(
          kTable,
          {{}, toolkit::MakeField("NAME", 'C', kNameLength), toolkit::MakeField("NOTES", 'M', 10)},
          {});
      if (held) table.lock();
      fuzzing::FuzzBytes in(data, size);
      Run(in, table, rows, held);
      if (held) table.unlock();
      table.close();
    }
    const std::string after = testing::read_file(kTable) + testing::read_file(kMemo);
    if (!held) {
      without_lock = after;
    } else if (after != without_lock) {
      fuzzing::finding("the calls under the caller's lock left other bytes");
    }
  }
  return 0;
}
