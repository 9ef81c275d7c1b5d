// A field takes only what its type can hold, and a type the routines do not
// write keeps the bytes the record holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "dbf_table.h"
#include "fatal_error_of.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;
using testing::Column;
using testing::fatal_error_of;
using testing::read_file;
using testing::record_of;
using testing::table_bytes;
using testing::write_file;

class DbaseTypes : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({2025, 6, 30}); }
  void TearDown() override { platform::machine().reset(); }
  testing::ScopedTempDir dir_;
};

const std::string kZeros4(4, '\0');
const std::string kZeros8(8, '\0');

struct WriteCase {
  Column field;
  std::string held;
  std::string value;
  std::optional<std::string> written;  // none: "Type mismatch"
};

// Record 1 of a table of NAME C(4) and the field, holding "OLD" and the
// held bytes, written with "NEW" and the value.
TEST_F(DbaseTypes, WriteRecordPutsOnlyWhatTheTypeHolds) {
  const std::vector<WriteCase> cases = {
      {{"BORN", 'D', 8}, "19991231", "20240105", "20240105"},
      {{"BORN", 'D', 8}, "19991231", "20000229", "20000229"},
      {{"BORN", 'D', 8}, "19991231", "", "        "},
      {{"BORN", 'D', 8}, "19991231", "2024-01-05", {}},
      {{"BORN", 'D', 8}, "19991231", "20230231", {}},
      {{"BORN", 'D', 8}, "19991231", "19000229", {}},
      {{"BORN", 'D', 8}, "19991231", "00000000", {}},
      {{"BORN", 'D', 8}, "19991231", "hello", {}},
      // What another writer left stays as it was written.
      {{"BORN", 'D', 8}, "00000000", "00000000", "00000000"},
      {{"OK", 'L', 1}, "T", "F", "F"},
      {{"OK", 'L', 1}, "T", "y", "y"},
      {{"OK", 'L', 1}, "T", "?", "?"},
      {{"OK", 'L', 1}, "T", "", " "},
      {{"OK", 'L', 1}, "T", "X", {}},
      {{"OK", 'L', 1}, "T", "0", {}},
      {{"OK", 'L', 1}, "T", "TRUE", {}},
      {{"OK", 'L', 1}, "X", "X", "X"},
      {{"QTY", 'N', 5}, "   12", "abcde", "    0"},
      {{"QTY", 'N', 5}, "   12", "1.2.3", "    1"},
      {{"QTY", 'N', 5}, "   12", "  -7 ", "  -7 "},
      {{"QTY", 'N', 5}, "1 2 3", "1 2 3", "1 2 3"},
      {{"RATE", 'F', 6, 2}, "  1.00", "x.yz12", "  0.00"},
      // FoxPro's binary numbers and memo pointers: kept, never text.
      {{"QTY", 'I', 4}, std::string("\5\0\0\0", 4), "5", {}},
      {{"QTY", 'I', 4},
       std::string("\5\0\0\0", 4),
       std::string("\5\0\0\0", 4),
       std::string("\5\0\0\0", 4)},
      {{"QTY", 'I', 4}, std::string("\5\0\0\0", 4), "", {}},
      {{"QTY", 'I', 4}, kZeros4, "", kZeros4},
      {{"PRICE", 'Y', 8}, kZeros8, "12.50", {}},
      {{"DESC", 'M', 10}, "         7", "A new note", {}},
      {{"DESC", 'M', 10}, "         7", "         7", "         7"},
      {{"DESC", 'M', 10}, "          ", "", "          "},
      {{"DESC", 'n', 5}, "3.141", "2.718", {}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.field.name + " '" + c.value + "'");
    const std::vector<Column> fields = {{"NAME", 'C', 4}, c.field};
    const std::string before = table_bytes({.fields = fields, .records = {" OLD " + c.held}});
    write_file("T.DBF", before);
    Table table("T.DBF");
    if (!c.written) {
      const platform::FatalError error = fatal_error_of([&] {
        table.write(1, {"", "NEW", c.value});
      });
      EXPECT_EQ(error.code(), ErrorCode::kTypeMismatch);
      EXPECT_EQ(error.file_name(), c.field.name);
      table.close();
      EXPECT_EQ(read_file("T.DBF"), before);
      continue;
    }
    table.write(1, {"", "NEW", c.value});
    EXPECT_EQ(table.read(1), (std::vector<std::string>{"", "NEW ", *c.written}));
  }
}

struct AppendCase {
  Column field;
  std::string value;
  std::optional<std::string> stored;  // none: "Type mismatch"
};

// A new record's field of a type not written gets what other writers write
// for no value, and takes no other value.
TEST_F(DbaseTypes, AnAppendFillsFieldsItDoesNotWriteWithNoValue) {
  const std::vector<AppendCase> cases = {
      {{"QTY", 'I', 4}, "", kZeros4},
      {{"QTY", 'I', 4}, "   ", kZeros4},
      {{"QTY", 'I', 4}, kZeros4, kZeros4},
      {{"QTY", 'I', 4}, "5", {}},
      {{"PRICE", 'Y', 8}, "", kZeros8},
      {{"PRICE", 'Y', 8}, "12.50", {}},
      {{"WHEN", 'T', 8}, "", kZeros8},
      {{"SIZE", 'B', 8}, "", kZeros8},
      {{"_NullFlags", '0', 1}, "", std::string(1, '\0')},
      {{"_NullFlags", '0', 1}, "1", {}},
      {{"DESC", 'M', 10}, "", "          "},
      {{"DESC", 'M', 10}, "A new note", {}},
      {{"DESC", 'M', 4}, "", kZeros4},
      {{"PIC", 'G', 10}, "", "          "},
      {{"BORN", 'D', 8}, "", "        "},
      {{"BORN", 'D', 8}, "20240230", {}},
      {{"OK", 'L', 1}, "n", "n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.field.name + " '" + c.value + "'");
    const std::vector<Column> fields = {{"NAME", 'C', 4}, c.field};
    const std::string before = table_bytes({.fields = fields});
    write_file("T.DBF", before);
    Table table("T.DBF");
    if (!c.stored) {
      const platform::FatalError error = fatal_error_of([&] {
        table.append({"", "NEW", c.value});
      });
      EXPECT_EQ(error.code(), ErrorCode::kTypeMismatch);
      EXPECT_EQ(error.file_name(), c.field.name);
      table.close();
      EXPECT_EQ(read_file("T.DBF"), before);
      continue;
    }
    EXPECT_EQ(table.append({"", "NEW", c.value}), 1);
    EXPECT_EQ(table.read(1), (std::vector<std::string>{"", "NEW ", *c.stored}));
  }
}

// A Visual FoxPro table (0x30, the 263-byte block after the field list):
// NAME C(10), QTY I, PRICE Y, STAMP T, _NullFlags.
std::string foxpro_table() {
  const std::vector<Column> fields = {{"NAME", 'C', 10},
                                      {"QTY", 'I', 4},
                                      {"PRICE", 'Y', 8},
                                      {"STAMP", 'T', 8},
                                      {"_NullFlags", '0', 1}};
  // 5 and 12.50 (in ten-thousandths).
  const std::string pen = std::string(" Pen       ") + std::string("\5\0\0\0", 4) +
                          std::string("\x48\xE8\x01\0\0\0\0\0", 8) + kZeros8 + '\0';
  std::string bytes = table_bytes({.fields = fields, .records = {pen}});
  bytes[0] = 0x30;
  const std::size_t list_end = 32 * (fields.size() + 1) + 1;
  bytes.insert(list_end, std::string(263, '\0'));
  testing::put_little_endian(bytes, 8, static_cast<std::uint32_t>(list_end + 263), 2);
  return bytes;
}

TEST_F(DbaseTypes, FoxProBinaryFieldsStayBinaryForOtherReaders) {
  write_file("FOX.DBF", foxpro_table());
  const std::string before = read_file("FOX.DBF");
  {
    Table table("FOX.DBF");
    std::vector<std::string> values = table.read(1);
    values[2] = "5";
    EXPECT_EQ(fatal_error_of([&] { table.write(1, values); }).file_name(), "QTY");
    values = table.read(1);
    values[3] = "12.50";
    EXPECT_EQ(fatal_error_of([&] { table.write(1, values); }).file_name(), "PRICE");
    table.close();
    EXPECT_EQ(read_file("FOX.DBF"), before);
  }
  {
    Table table("FOX.DBF");
    std::vector<std::string> values = table.read(1);
    values[1] = "Quill";
    table.write(1, values);
    EXPECT_EQ(table.append({"", "Ink", "", "", "", ""}), 2);
  }
  if (const std::string missing = testing::missing_python_module("dbfread"); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const std::vector<std::string> lines = testing::peer_lines("values", "FOX.DBF");
  EXPECT_EQ(lines, (std::vector<std::string>{"date 2025-06-30", "count 2",
                                             "live 'Quill'|5|Decimal('12.5')|None|b'\\x00'",
                                             "live 'Ink'|0|Decimal('0')|None|b'\\x00'"}));
}

// dBASE III's memo field holds the number of a block of the .dbt file.
TEST_F(DbaseTypes, AMemoFieldOfARealTableKeepsItsBlockNumber) {
  const fs::path fixtures = fs::path(KALVENT_FIXTURES_DIR) / "dbf";
  for (const char* name : {"dbase_83.dbf", "dbase_83.dbt"}) fs::copy_file(fixtures / name, name);
  const std::string before = read_file("dbase_83.dbf");
  {
    Table table("dbase_83.dbf");
    const int desc = table.field_index("DESC");
    ASSERT_EQ(table.fields()[static_cast<std::size_t>(desc)].type, 'M');
    std::vector<std::string> values = table.read(1);
    values[static_cast<std::size_t>(desc)] = "A new note";
    const platform::FatalError error = fatal_error_of([&] { table.write(1, values); });
    EXPECT_EQ(error.code(), ErrorCode::kTypeMismatch);
    EXPECT_STREQ(error.what(), "Type mismatch: 'DESC'");
    values[static_cast<std::size_t>(desc)] = "";
    EXPECT_EQ(fatal_error_of([&] { table.write(1, values); }).code(), ErrorCode::kTypeMismatch);
  }
  EXPECT_EQ(read_file("dbase_83.dbf"), before);
  if (const std::string missing = testing::missing_python_module("dbfread"); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  // A new record with no memo reads as one without a note.
  {
    Table table("dbase_83.dbf");
    std::vector<std::string> values(table.fields().size());
    values[static_cast<std::size_t>(table.field_index("NAME"))] = "Added";
    EXPECT_EQ(table.append(values), 68);
  }
  const std::vector<std::string> lines = testing::peer_lines("values", "dbase_83.dbf");
  ASSERT_EQ(lines.size(), 2u + 68u);
  EXPECT_NE(lines.back().find("'Added'"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("|None|"), std::string::npos) << lines.back();
}

// Tables written with checked values: the other readers read every value.
TEST_F(DbaseTypes, CheckedValuesReadBackInOtherReaders) {
  for (const std::string& missing :
       {testing::missing_python_module("dbf"), testing::missing_python_module("dbfread")}) {
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  ASSERT_EQ(testing::peer_lines("make", "made.dbf"), std::vector<std::string>{});
  {
    Table table("made.dbf");
    table.write(1, {"", "Alicia", "abcde", "1.2.3", "20240229", "n"});
    EXPECT_EQ(fatal_error_of([&] {
                table.write(3, {"", "Carol", "1", "1", "2024-01-05", "T"});
              }).code(),
              ErrorCode::kTypeMismatch);
    EXPECT_EQ(fatal_error_of([&] {
                table.write(3, {"", "Carol", "1", "1", "20240105", "X"});
              }).code(),
              ErrorCode::kTypeMismatch);
  }
  // WriteRecord leaves the header, and its date, alone.
  std::vector<std::string> lines = testing::peer_lines("values", "made.dbf");
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "count 3", "live 'Alicia'|0|1.2|datetime.date(2024, 2, 29)|False",
                       "live 'Carol'|300|0.75|datetime.date(1999, 12, 31)|True",
                       "deleted 'Bob'|7|10.25|datetime.date(1980, 11, 12)|False"}));
}

}  // namespace
}  // namespace kalvent::toolkit
