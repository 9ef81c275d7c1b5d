#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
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

// GCC 12 at -O3 takes the strings of the tables of cases below for
// uninitialized when the tables are destroyed, a false positive.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kalvent::toolkit {
namespace {

using platform::ByteFile;
using platform::ErrorCode;
using testing::Column;
using testing::fatal_error_of;
using testing::read_file;
using testing::record_of;
using testing::ScopedTempDir;
using testing::table_bytes;
using testing::TableImage;
using testing::write_file;

// A table file opened and loaded into slot 1, as a calling program holds it.
struct OpenTable {
  // Headers and descriptors are vectors indexed by slot, and loading fills the entry for this
  // slot. What is held afterwards is a copy of the header: a count changed on disk by other means
  // does not show up here.
  explicit OpenTable(const std::string& name, std::int16_t slot = 1) : file(name), slot(slot) {
    LoadTableLayout(file, slot, headers, descriptors);
  }
  const TableHeader& header() const { return headers[static_cast<std::size_t>(slot)]; }
  // For reads that must succeed: a result other than 0 fails the test but does not stop it. A test
  // that expects a refused read calls ReadRecord itself.
  std::vector<std::string> read(float record) {
    std::vector<std::string> values;
    EXPECT_EQ(ReadRecord(record, file, slot, headers, descriptors, values), 0);
    return values;
  }

  ByteFile file;
  std::int16_t slot;
  TableHeaders headers;
  TableDescriptors descriptors;
};

// Names and quantities, 16-byte records: the flag, C(10), N(5).
const std::vector<Column> kTrees = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}};

// H = 97, R = 15.
const std::vector<Column> kPairs = {{"A", 'C', 7}, {"B", 'C', 7}};

// One record for each character of flags, blank for live and * for deleted, with quantities "
// 10", "   20" and so on that fill their five bytes. There are six names, so flags may have at
// most six characters.
std::vector<std::string> tree_records(const std::string& flags) {
  const std::vector<std::string> names = {"RED OAK", "ASH", "ELM", "BIRCH", "YEW", "LIME"};
  std::vector<std::string> records;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    records.push_back(record_of(kTrees, flags[i], {names[i], "   " + std::to_string(i + 1) + "0"}));
  }
  return records;
}

// The file is 97 header bytes, 16 for each record and one for the end mark if asked for: two
// records with the mark make 97 + 32 + 1 = 130 bytes.
std::string tree_table(const std::string& flags, bool end_mark = true) {
  return table_bytes({.fields = kTrees, .records = tree_records(flags), .end_mark = end_mark});
}

// The date is fixed because UpdateTableHeader and RemoveRecord write today's date into the file,
// and the expected bytes name it. The reset afterwards keeps a date set by one test from reaching
// the next.
class DbaseTable : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({1997, 10, 17}); }
  void TearDown() override { platform::machine().reset(); }
  ScopedTempDir dir_;
};

// --- layout ---

TEST_F(DbaseTable, TheHeaderLengthGivesTheNumberOfFields) {
  const std::vector<Column> five = {
      {"A", 'C', 1}, {"B", 'N', 2, 1}, {"C", 'D', 8}, {"D", 'L', 1}, {"E", 'C', 3}};
  struct Case {
    int header_length;
    std::size_t fields;
  };
  for (const Case& c : std::vector<Case>{{97, 2}, {129, 3}, {64, 1}, {63, 0}, {33, 0}, {193, 5}}) {
    SCOPED_TRACE(c.header_length);
    write_file("T.DBF", table_bytes({.fields = five, .header_length = c.header_length}));
    OpenTable table("T.DBF");
    ASSERT_EQ(table.descriptors[1].size(), c.fields + 1);
    for (std::size_t i = 1; i <= c.fields; ++i) {
      EXPECT_EQ(table.descriptors[1][i].name, five[i - 1].name);
      EXPECT_EQ(table.descriptors[1][i].type, five[i - 1].type);
      EXPECT_EQ(table.descriptors[1][i].length, five[i - 1].length);
      EXPECT_EQ(table.descriptors[1][i].decimals, five[i - 1].decimals);
    }
  }
  // A header shorter than its own 32 bytes and the 0x0D has no record after
  // it that a reader could find.
  for (const int header_length : {0, 32, 0xFFFF, 0x8000}) {
    SCOPED_TRACE(header_length);
    write_file("T.DBF", table_bytes({.fields = five, .header_length = header_length}));
    ByteFile file("T.DBF");
    TableHeaders headers;
    TableDescriptors descriptors;
    EXPECT_EQ(fatal_error_of([&] { LoadTableLayout(file, 1, headers, descriptors); }).code(),
              ErrorCode::kLayoutNotUnderstood);
  }
}

TEST_F(DbaseTable, TheHeaderIsTheFilesLittleEndianBytes) {
  std::string bytes = tree_table("  ");
  testing::put_little_endian(bytes, 4, 0x01020304, 4);
  bytes[12] = 'x';  // the rest of the header is not the routines' business
  write_file("T.DBF", bytes);
  ByteFile file("T.DBF");
  TableHeaders headers;
  TableDescriptors descriptors;
  LoadTableLayout(file, 3, headers, descriptors);
  ASSERT_EQ(headers.size(), 4u);
  ASSERT_EQ(descriptors.size(), 4u);
  const TableHeader& header = headers[3];
  EXPECT_EQ(header.version, 0x03);
  EXPECT_EQ(header.year, 95);
  EXPECT_EQ(header.month, 7);
  EXPECT_EQ(header.day, 26);
  EXPECT_EQ(header.record_count, 0x01020304);
  EXPECT_EQ(header.header_length, 97);
  EXPECT_EQ(header.record_length, 16);
  EXPECT_EQ(descriptors[3][2].name, std::string("QTY"));
  EXPECT_TRUE(descriptors[1].empty());

  // Lengths above 32767 are negative, as the 16-bit fields hold them; a file
  // shorter than its header reads as zeros; neither is a layout, and the
  // caller's header stays as it was.
  write_file("S.DBF", std::string("\x03\x01\x02\x03\xff\xff\xff\xff\x00\x80", 10));
  ByteFile short_file("S.DBF");
  headers[1] = header;
  EXPECT_EQ(fatal_error_of([&] { LoadTableLayout(short_file, 1, headers, descriptors); }).code(),
            ErrorCode::kLayoutNotUnderstood);
  EXPECT_EQ(headers[1].record_count, 0x01020304);
}

// --- the header ---

TEST_F(DbaseTable, TheLengthCheckUsesTheCountHeldBefore) {
  // H = 97, R = 15, N = 4: 97 + 1 + 60 = 158 bytes.
  for (const auto& [length, result] :
       std::vector<std::pair<std::size_t, int>>{{158, 0}, {157, 1}, {159, 1}}) {
    SCOPED_TRACE(length);
    std::string bytes =
        table_bytes({.fields = kPairs, .records = {}, .end_mark = false, .record_count = 4});
    // The image is made without records or end mark, so the length is set by hand: 157 is one byte
    // short of four records and their mark, 159 one byte over.
    bytes.resize(length, ' ');
    write_file("T.DBF", bytes);
    OpenTable table("T.DBF");
    EXPECT_EQ(UpdateTableHeader(4, 0, table.file, 1, table.headers), result);
  }
}

TEST_F(DbaseTable, TheHeaderGetsTheCountAndOnRequestTheDate) {
  struct Case {
    float count;
    float stamp;
    platform::Date today;
    std::string bytes_0_to_7;
  };
  const std::vector<Case> cases = {
      {5, 1, {1997, 10, 17}, std::string("\x03\x61\x0a\x11\x05\0\0\0", 8)},
      // Years since 1900, as other readers take the byte.
      {5, 1, {2005, 3, 5}, std::string("\x03\x69\x03\x05\x05\0\0\0", 8)},
      {5, 1, {1900, 1, 1}, std::string("\x03\x00\x01\x01\x05\0\0\0", 8)},
      {2.5, 0, {2005, 3, 5}, std::string("\x03\x5f\x07\x1a\x02\0\0\0", 8)},
      {3.5, 2, {2005, 3, 5}, std::string("\x03\x5f\x07\x1a\x04\0\0\0", 8)},
      {70000, 0.5, {2005, 3, 5}, std::string("\x03\x5f\x07\x1a\x70\x11\x01\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    platform::machine().set_date(c.today);
    // Room for every count the cases write: a count is never past the file.
    std::string before = tree_table("  ");
    before.resize(before.size() + 70000 * 16, ' ');
    write_file("T.DBF", before);
    {
      OpenTable table("T.DBF");
      static_cast<void>(UpdateTableHeader(c.count, c.stamp, table.file, 1, table.headers));
      EXPECT_EQ(table.header().record_count, std::lround(std::nearbyint(c.count)));
    }
    const std::string after = read_file("T.DBF");
    EXPECT_EQ(after.substr(0, 8), c.bytes_0_to_7);
    EXPECT_EQ(after.substr(8), before.substr(8));
  }
}

// --- reading ---

TEST_F(DbaseTable, ARecordsFieldsFollowItsFlag) {
  write_file("T.DBF", tree_table(" * "));
  OpenTable table("T.DBF");
  EXPECT_EQ(table.read(1), (std::vector<std::string>{"", "RED OAK   ", "   10"}));
  // Record 2 starts at R + H + 2 = 115, after its deletion mark.
  EXPECT_EQ(read_file("T.DBF").substr(113, 3), "*AS");
  EXPECT_EQ(table.read(2), (std::vector<std::string>{"", "ASH       ", "   20"}));
  // Past the end the fields come back as far as the file goes.
  EXPECT_EQ(table.read(4), (std::vector<std::string>{"", "", ""}));
  std::string bytes = tree_table("  ", false);
  // The cut leaves 129 - 7 = 122 bytes. Record 2's fields begin at offset 97 + 16 + 1 = 114, so
  // eight bytes of NAME remain and none of QTY.
  bytes.resize(bytes.size() - 7);
  write_file("C.DBF", bytes);
  OpenTable cut("C.DBF");
  EXPECT_EQ(cut.read(2), (std::vector<std::string>{"", "ASH     ", ""}));
}

TEST_F(DbaseTable, RecordsThatGiveNoWholePositionOrLengthReadNothing) {
  struct Case {
    std::string bytes;
    float record;
  };
  const std::string pairs =
      table_bytes({.fields = kPairs, .records = {std::string(15, 'a'), std::string(15, 'b')}});
  const std::vector<Case> cases = {{pairs, 2.5}, {pairs, 1.2f}, {tree_table("  "), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    write_file("T.DBF", c.bytes);
    OpenTable table("T.DBF");
    // A caller's header of its own making with no record length.
    if (c.record == 2) table.headers[1].record_length = 0;
    std::vector<std::string> values = {"", "kept"};
    EXPECT_EQ(ReadRecord(c.record, table.file, 1, table.headers, table.descriptors, values), 1);
    EXPECT_EQ(values, (std::vector<std::string>{"", "kept"}));
  }
}

// Every routine refuses a record number below 1 and leaves the file alone.
TEST_F(DbaseTable, RecordNumbersBelowOneAreBadRecordNumbers) {
  const std::string before = tree_table("  ");
  write_file("T.DBF", before);
  OpenTable table("T.DBF");
  std::vector<std::string> values = {"", "X", "1"};
  ByteFile& file = table.file;
  TableHeaders& headers = table.headers;
  TableDescriptors& descriptors = table.descriptors;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float record : {0.0f, 0.5f, -1.0f, -1e30f, nan}) {
    SCOPED_TRACE(record);
    const std::vector<std::function<void()>> actions = {
        [&] { static_cast<void>(ReadRecord(record, file, 1, headers, descriptors, values)); },
        [&] { WriteRecord(record, file, 1, headers, descriptors, values); },
        [&] { static_cast<void>(RemoveRecord(record, file, 1, headers)); },
    };
    for (const auto& action : actions) {
      EXPECT_EQ(fatal_error_of(action).code(), ErrorCode::kBadRecordNumber);
    }
  }
  for (const std::int16_t start : {0, -3}) {
    EXPECT_EQ(
        fatal_error_of([&] { FindRecord(file, 1, "A", 1, headers, descriptors, start); }).code(),
        ErrorCode::kBadRecordNumber);
  }
  EXPECT_EQ(fatal_error_of([&] { LoadTableLayout(file, -1, headers, descriptors); }).code(),
            ErrorCode::kBadFileName);
  EXPECT_EQ(read_file("T.DBF"), before);
}

// --- writing ---

TEST_F(DbaseTable, FieldsAreFormattedByType) {
  struct Case {
    Column field;
    std::string value;
    std::string written;
  };
  const std::vector<Case> cases = {
      {{"N", 'N', 8, 2}, "3.14159", "    3.14"},
      {{"N", 'N', 8, 0}, "-2.5", "      -3"},
      {{"N", 'N', 8, 0}, "abc", "       0"},
      {{"N", 'N', 5, 0}, "abcde", "    0"},
      {{"N", 'N', 5, 0}, "1.2.3", "    1"},
      {{"F", 'F', 5, 0}, "1.2.3", "    1"},
      {{"N", 'N', 8, 0}, " 1 2", "      12"},
      {{"N", 'N', 8, 1}, "-0.25", "     -.2"},
      {{"C", 'C', 5, 0}, "ABCDEFG", "ABCDE"},
      {{"C", 'C', 5, 0}, "AB", "AB   "},
      {{"F", 'F', 6, 2}, "7", "  7.00"},
      {{"F", 'F', 8, 3}, "-1.5e2", "  -1.500"},
      // A text as long as the field is the field, as another program wrote it.
      {{"N", 'N', 20, 0}, "12345678901234567890", "12345678901234567890"},
      {{"N", 'N', 8, 2}, "3.5     ", "3.5     "},
      {{"N", 'N', 8, 2}, "  +.5   ", "  +.5   "},
      // ... when it reads as a number; others are numbers from their text.
      {{"N", 'N', 8, 2}, "   abc  ", "    0.00"},
      {{"N", 'N', 8, 2}, " 1 2    ", "   12.00"},
      // Blank is no value, and stays so.
      {{"N", 'N', 8, 2}, "", "        "},
      {{"N", 'N', 8, 2}, "   ", "        "},
      // A number with the field's decimals stands as it was written.
      {{"N", 'N', 12, 3}, "-0.125", "      -0.125"},
      {{"N", 'N', 12, 0}, "007", "         007"},
      // Others come from the value in double precision, never single ...
      {{"N", 'N', 11, 0}, "58005463", "   58005463"},
      {{"N", 'N', 12, 0}, "10000000000", " 10000000000"},
      {{"N", 'N', 24, 15}, "397052.350619", "  397052.350619000000000"},
      // ... with fewer decimals where that makes them fit.
      {{"N", 'N', 24, 15}, "328239523", "328239523.00000000000000"},
      {{"N", 'N', 24, 15}, "123456789.5", "123456789.50000000000000"},
      {{"N", 'N', 4, 5}, "3.14159", "3.14"},
      {{"N", 'N', 5, 2}, "1234.5", " 1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name + " " + c.value);
    const std::vector<Column> fields = {c.field};
    write_file("T.DBF",
               table_bytes({.fields = fields, .records = {record_of(fields, ' ', {"?"})}}));
    OpenTable table("T.DBF");
    EXPECT_EQ(WriteRecord(1, table.file, 1, table.headers, table.descriptors, {"", c.value}), 0);
    EXPECT_EQ(table.read(1), (std::vector<std::string>{"", c.written}));
  }
}

// A whole part and sign wider than the field: "Overflow", and the record
// keeps what it held.
TEST_F(DbaseTable, ANumberWiderThanItsFieldIsOverflow) {
  struct Case {
    Column field;
    std::string value;
  };
  // The sign counts towards the width: -999 needs four characters in a field of three. Dropping
  // decimals cannot help here, since the whole part alone is too wide. The 400 nines are also
  // beyond the range of a double, which ends near 1.8e308.
  const std::vector<Case> cases = {
      {{"N", 'N', 18, 0}, "99999999999999999999"},
      {{"N", 'N', 24, 15}, "1234567890123456789012345"},
      {{"N", 'N', 5, 2}, "-12345"},
      {{"N", 'N', 3, 0}, "-999"},
      {{"N", 'N', 20, 0}, std::string(400, '9')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name + " " + c.value);
    // NAME comes before the number in the record. A routine that stored the fields one at a time
    // would already have written "NEW" when it met the overflow, so all values must be formatted
    // before the first byte goes out.
    const std::vector<Column> fields = {{"NAME", 'C', 4}, c.field};
    const std::string before =
        table_bytes({.fields = fields, .records = {record_of(fields, ' ', {"OLD", "1"})}});
    write_file("T.DBF", before);
    {
      OpenTable table("T.DBF");
      const platform::FatalError error = fatal_error_of([&] {
        WriteRecord(1, table.file, 1, table.headers, table.descriptors, {"", "NEW", c.value});
      });
      EXPECT_EQ(error.code(), ErrorCode::kOverflow);
    }
    EXPECT_EQ(read_file("T.DBF"), before);
  }
}

TEST_F(DbaseTable, AWriteWithoutWholePositionStillWrites) {
  // H = 97, R = 15: record 2.5 lies at 1.5 * 15 + 99 = 121.5, which goes to 122.
  const std::string before = table_bytes({.fields = kPairs,
                                          .records = {std::string(15, '.'), std::string(15, '.'),
                                                      std::string(15, '.'), std::string(15, '.')}});
  write_file("T.DBF", before);
  {
    OpenTable table("T.DBF");
    // Unlike ReadRecord, which returns 1 and does nothing for such a record number, WriteRecord
    // writes and reports it with the result 2.
    EXPECT_EQ(WriteRecord(2.5, table.file, 1, table.headers, table.descriptors, {"", "abc", "xyz"}),
              2);
  }
  std::string expected = before;
  // Position 122 is offset 121, the second byte of record 2's field B. The 14 bytes end at offset
  // 134 and so run over record 3's flag at 127 into its first field.
  expected.replace(121, 14, "abc    xyz    ");
  EXPECT_EQ(read_file("T.DBF"), expected);
}

TEST_F(DbaseTable, MissingValuesAndNoRecordLengthWriteBlanksOrNothing) {
  write_file("T.DBF", tree_table("  "));
  {
    OpenTable table("T.DBF");
    EXPECT_EQ(WriteRecord(1, table.file, 1, table.headers, table.descriptors, {}), 0);
    EXPECT_EQ(table.read(1), (std::vector<std::string>{"", "          ", "     "}));
  }
  const std::string before = tree_table("  ");
  write_file("Z.DBF", before);
  {
    OpenTable table("Z.DBF");
    table.headers[1].record_length = 0;
    EXPECT_EQ(fatal_error_of([&] {
                WriteRecord(1, table.file, 1, table.headers, table.descriptors, {"", "X", "1"});
              }).code(),
              ErrorCode::kLayoutNotUnderstood);
  }
  EXPECT_EQ(read_file("Z.DBF"), before);
}

// Record N + 1 gets a blank flag where the end mark or the end of the file
// was and the end mark after it, so that readers that stop at the mark see it;
// after UpdateTableHeader the table is whole again.
TEST_F(DbaseTable, AnAppendedRecordHasABlankFlagAndTheEndMarkAfterIt) {
  for (const bool end_mark : {true, false}) {
    SCOPED_TRACE(end_mark);
    write_file("T.DBF", tree_table(" *", end_mark));
    OpenTable table("T.DBF");
    // Record 3 of a table of two is the one record past the count that may be written: it starts
    // at offset 97 + 32 = 129, where the end mark was or the file ended.
    EXPECT_EQ(WriteRecord(3, table.file, 1, table.headers, table.descriptors, {"", "PINE", "7.9"}),
              0);
    EXPECT_EQ(table.header().record_count, 2);
    // The length is checked against the count held before the call. The file has 97 + 48 + 1 = 146
    // bytes, but a count of 2 asks for 130, so the first call returns 1. It sets the count to 3,
    // and the second call finds the length right.
    EXPECT_EQ(UpdateTableHeader(3, 1, table.file, 1, table.headers), 1);
    EXPECT_EQ(UpdateTableHeader(3, 1, table.file, 1, table.headers), 0);
    table.file.close();
    const std::string bytes = read_file("T.DBF");
    // Taking all bytes from the new record to the end also proves that nothing follows the mark.
    // 7.9 goes into a field without decimals as 7.
    EXPECT_EQ(bytes.substr(97 + 32), record_of(kTrees, ' ', {"PINE", "    7"}) + "\x1A");
    EXPECT_EQ(bytes.substr(97 + 16, 1), "*");
  }
}

// A header whose count is behind the file must not cost the record after.
TEST_F(DbaseTable, AStaleCountDoesNotTurnARecordIntoAnAppend) {
  std::string before = tree_table("  *");
  // The header now claims one record while the file holds three, so record 2 looks like the one
  // after the last. Treated as an append, it would put an end mark at offset 129, over record 3's
  // deletion mark.
  testing::put_little_endian(before, 4, 1, 4);
  write_file("T.DBF", before);
  {
    OpenTable table("T.DBF");
    WriteRecord(2, table.file, 1, table.headers, table.descriptors, {"", "PINE", "7"});
  }
  std::string expected = before;
  // Just the 15 field bytes at offset 114 change; the record's own flag in front of them and the
  // flag behind them stay.
  expected.replace(97 + 16 + 1, 15, std::string("PINE      ") + "    7");
  EXPECT_EQ(read_file("T.DBF"), expected);
}

// --- removing ---

// Whole records move back, each with its own deletion mark, and the end mark
// follows the new last record; the file keeps its length.
TEST_F(DbaseTable, RemovedRecordsTakeNoMarkFromTheirNeighbours) {
  // Live and deleted records alternate, so a flag left behind while its fields moved would show
  // whichever record is removed.
  const std::string flags = " * *";
  for (const bool end_mark : {true, false}) {
    for (int removed = 1; removed <= 4; ++removed) {
      SCOPED_TRACE(::testing::Message() << "record " << removed << " end mark " << end_mark);
      const std::string before = tree_table(flags, end_mark);
      write_file("T.DBF", before);
      {
        OpenTable table("T.DBF");
        EXPECT_EQ(RemoveRecord(static_cast<float>(removed), table.file, 1, table.headers), 0);
        EXPECT_EQ(table.header().record_count, 3);
      }
      std::vector<std::string> records = tree_records(flags);
      records.erase(records.begin() + (removed - 1));
      std::string expected = table_bytes({.fields = kTrees, .records = records});
      // RemoveRecord stamps the fixture's date, 1997-10-17, without a call to UpdateTableHeader.
      expected[1] = 97;
      expected[2] = 10;
      expected[3] = 17;
      // Three records and the mark take 146 bytes, and the file had 162, or 161 without a mark.
      // The bytes beyond 146 stay as they were, because the file is not shortened.
      expected += before.substr(expected.size());
      EXPECT_EQ(read_file("T.DBF"), expected);
    }
  }
}

// Past the count but in the file: 1, nothing changed; past the file's
// records: "Bad record number".
TEST_F(DbaseTable, ARecordPastTheCountIsNotRemoved) {
  std::string before = tree_table("   ");
  testing::put_little_endian(before, 4, 2, 4);
  write_file("T.DBF", before);
  {
    OpenTable table("T.DBF");
    EXPECT_EQ(RemoveRecord(3, table.file, 1, table.headers), 1);
    EXPECT_EQ(RemoveRecord(2.25, table.file, 1, table.headers), 1);
    EXPECT_EQ(fatal_error_of([&] {
                static_cast<void>(RemoveRecord(4, table.file, 1, table.headers));
              }).code(),
              ErrorCode::kBadRecordNumber);
  }
  EXPECT_EQ(read_file("T.DBF"), before);
}

// A header that claims 2^31 - 1 records of a small file: every routine ends
// at the file's end (were it to step through the records, the test would
// not end), and nothing is written past what the file holds.
TEST_F(DbaseTable, ALyingHeaderEndsAtTheEndOfTheFile) {
  std::string before = tree_table(" * ");
  testing::put_little_endian(before, 4, 0x7FFFFFFF, 4);
  write_file("T.DBF", before);
  OpenTable table("T.DBF");
  EXPECT_EQ(FindRecord(table.file, 1, "ELM", 1, table.headers, table.descriptors, 1), 3);
  EXPECT_EQ(FindRecord(table.file, 1, "PINE", 1, table.headers, table.descriptors, 1), 0);
  EXPECT_EQ(table.read(2147483520.0f), (std::vector<std::string>{"", "", ""}));
  // The removal works on the three records the file holds.
  EXPECT_EQ(RemoveRecord(1, table.file, 1, table.headers), 0);
  EXPECT_EQ(table.header().record_count, 2);
  table.file.close();
  const std::string after = read_file("T.DBF");
  ASSERT_EQ(after.size(), before.size());
  // The records moved back one place; the header's last record lies beyond.
  const std::vector<std::string> records = tree_records(" * ");
  EXPECT_EQ(after.substr(97, 33), records[1] + records[2] + "\x1A");
}

// --- searching ---

TEST_F(DbaseTable, FindRecordLooksInOneFieldFromTheStart) {
  write_file("T.DBF", tree_table(" * * "));
  OpenTable table("T.DBF");
  struct Case {
    std::string text;
    std::int16_t field;
    std::int16_t start;
    float found;
  };
  // The comparison is exact as to case, and 0 means not found. An empty text matches the first
  // record looked at, but from record 9 of five there is none. Fields 0 and 3 do not exist and
  // match nothing. A match must lie within its field: RED OAK has three blanks behind it and QTY
  // starts with three more, so K with three blanks is found and K with six is not.
  const std::vector<Case> cases = {
      {"OAK", 1, 1, 1},
      {"oak", 1, 1, 0},
      {"ASH", 1, 1, 2},  // deleted records count
      {"ASH", 1, 3, 0},
      {"", 1, 3, 3},
      {"E", 1, 3, 3},
      {"E", 1, 4, 5},
      {"30", 2, 1, 3},
      {"ELM", 2, 1, 0},
      {"ELM", 3, 1, 0},
      {"ELM", 0, 1, 0},
      // "ASH" ends its field with 7 blanks, and the next field begins with 3.
      {"H" + std::string(7, ' '), 1, 1, 2},
      {"H" + std::string(8, ' '), 1, 1, 0},
      {"K   ", 1, 1, 1},
      {"K      ", 1, 1, 0},
      {"RED OAK    ", 1, 1, 0},
      {"PINE", 1, 1, 0},
      {"", 1, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "'" << c.text << "' field " << c.field << " from " << c.start);
    EXPECT_EQ(FindRecord(table.file, 1, c.text, c.field, table.headers, table.descriptors, c.start),
              c.found);
  }
}

// The search looks through whole chunks of records at a time; it must give
// what reading the field of each record in turn gives, for fields inside
// their record and for fields that a lying descriptor runs past it.
TEST_F(DbaseTable, FindRecordAgreesWithReadingEachField) {
  // The fixed seed gives the same records and queries in each run, so a failure can be repeated.
  std::mt19937 random(42);
  const auto letters = [&](std::size_t count) {
    std::string text;
    // With two letters, texts of one to five characters turn up often, also across the borders of
    // fields and records, where a search over raw bytes could report false hits.
    for (std::size_t i = 0; i < count; ++i) text += "ab"[random() % 2];
    return text;
  };
  // The flag and the fields need 1 + 3 + 4 + 4 = 12 bytes. At length 9 just the first byte of C
  // lies inside the record; at 7, B keeps three of its four bytes and C has none.
  for (const int record_length : {12, 9, 7}) {
    SCOPED_TRACE(record_length);
    const std::vector<Column> fields = {{"A", 'C', 3}, {"B", 'C', 4}, {"C", 'C', 4}};
    std::vector<std::string> records;
    for (int i = 0; i < 3000; ++i) records.push_back(letters(12).substr(0, record_length));
    write_file("T.DBF",
               table_bytes({.fields = fields, .records = records, .record_length = record_length}));
    OpenTable table("T.DBF");
    for (int query = 0; query < 60; ++query) {
      const std::string text = letters(1 + random() % 5);
      const auto field = static_cast<std::int16_t>(1 + random() % 3);
      const auto start = static_cast<std::int16_t>(1 + random() % 3000);
      float expected = 0;
      // The slow answer to compare with: read each record from start on and stop at the first
      // whose field holds the text.
      for (int r = start; r <= 3000 && expected == 0; ++r) {
        std::vector<std::string> values = table.read(static_cast<float>(r));
        if (!values[field].empty() && values[field].find(text) != std::string::npos) {
          expected = static_cast<float>(r);
        }
      }
      SCOPED_TRACE(text);
      EXPECT_EQ(FindRecord(table.file, 1, text, field, table.headers, table.descriptors, start),
                expected);
    }
  }
}

// Texts that occur once each, in records spread over a large table: found
// wherever they lie, however the search divides the file.
TEST_F(DbaseTable, FindRecordFindsRecordsAnywhereInALargeTable) {
  const std::vector<Column> fields = {{"A", 'C', 5}, {"B", 'C', 6}};
  constexpr int kRecords = 200000;
  std::vector<std::string> records(kRecords, " aaaaabbbbbb");
  // Records are 12 bytes long, so record 87382 covers bytes 1048572 to 1048583 of the records and
  // crosses 1 MiB (1048576), and record 174763 crosses 2 MiB in the same way. Their neighbours and
  // both ends of the table are marked too.
  const std::vector<int> marked = {1, 2, 87381, 87382, 87383, 174762, 174763, 199999, 200000};
  for (std::size_t i = 0; i < marked.size(); ++i) {
    // Offset 6 is the first byte of B, after the flag and the five bytes of A; every second mark
    // starts one byte later. The mark replaces three characters with three, which holds while i
    // has one digit. Ten or more marks past the first would change the record's length and shift
    // all records behind it.
    records[static_cast<std::size_t>(marked[i] - 1)].replace(6 + i % 2, 3,
                                                             "Z" + std::to_string(i) + "Z");
  }
  write_file("T.DBF", table_bytes({.fields = fields, .records = records}));
  OpenTable table("T.DBF");
  for (std::size_t i = 0; i < marked.size(); ++i) {
    SCOPED_TRACE(marked[i]);
    const std::string text = "Z" + std::to_string(i) + "Z";
    EXPECT_EQ(FindRecord(table.file, 1, text, 2, table.headers, table.descriptors, 1),
              static_cast<float>(marked[i]));
    // The same text looked for in field A must not be found, although it starts right behind that
    // field or one byte further on.
    EXPECT_EQ(FindRecord(table.file, 1, text, 1, table.headers, table.descriptors, 1), 0);
  }
  // Seven letters cannot fit in a field of six, so this search goes through the whole table for
  // nothing.
  EXPECT_EQ(FindRecord(table.file, 1, "bbbbbbb", 2, table.headers, table.descriptors, 1), 0);
  // 32767 is the largest start that the 16-bit parameter can carry.
  EXPECT_EQ(FindRecord(table.file, 1, "b", 2, table.headers, table.descriptors, 32767), 32767);
}

// Record numbers are singles: past 2^24 a float holds only every second
// number. A table of 20,000,000 two-byte records, sparse on disk, with one
// hit each time.
TEST_F(DbaseTable, FindRecordRefusesARecordThatASingleCannotHold) {
  constexpr std::int64_t kRecords = 20'000'000;
  constexpr std::int64_t kHeader = 65;  // one field
  const std::vector<Column> fields = {{"A", 'C', 1}};
  struct Case {
    std::int64_t hit;
    bool exact;
  };
  // 2^24 is 16,777,216. Above it, up to 2^25, singles hold just the even numbers: 16,777,218 is
  // exact, while 16,777,217 and 19,999,999 would be rounded to a neighbour, and the caller would
  // then work on the wrong record.
  const Case cases[] = {
      {16'777'215, true}, {16'777'216, true},  {16'777'217, false},
      {16'777'218, true}, {19'999'999, false}, {20'000'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    std::string header = table_bytes({.fields = fields, .end_mark = false});
    testing::put_little_endian(header, 4, static_cast<std::uint32_t>(kRecords), 4);
    write_file("BIG.DBF", header);
    // Growing the file fills it with zeros, which the search for x cannot match. The last byte is
    // the place of the end mark.
    std::filesystem::resize_file("BIG.DBF", kHeader + 2 * kRecords + 1);
    {
      ByteFile raw("BIG.DBF");
      // Record n's flag is at position 65 + 2 * (n - 1) + 1, counted from 1, and its one-byte
      // field follows at + 2.
      raw.write(kHeader + 2 * (c.hit - 1) + 2, "x");
    }
    OpenTable table("BIG.DBF");
    const auto find = [&] {
      return FindRecord(table.file, 1, "x", 1, table.headers, table.descriptors, 1);
    };
    if (c.exact) {
      EXPECT_EQ(static_cast<std::int64_t>(find()), c.hit);
    } else {
      const platform::FatalError error = fatal_error_of(find);
      EXPECT_EQ(error.code(), ErrorCode::kRecordNumberNotExact);
      EXPECT_STREQ(error.what(),
                   "Record number past 16,777,216 that a single-precision number cannot hold: "
                   "'BIG.DBF'");
    }
  }
}

// --- other tools ---

namespace fs = std::filesystem;

// The bytes are taken as unsigned because char may be signed: 0xE9 would otherwise be negative,
// and so would its index into the digits. As it stands it gives "e9".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : bytes) {
    text += kDigits[static_cast<unsigned char>(byte) >> 4];
    text += kDigits[static_cast<unsigned char>(byte) & 15];
  }
  return text;
}

// The lines dbf_peer.py's raw mode prints, from our own reading.
std::vector<std::string> our_raw_reading(const std::string& name) {
  OpenTable table(name);
  std::vector<std::string> lines;
  for (std::size_t i = 1; i < table.descriptors[1].size(); ++i) {
    const FieldDescriptor& field = table.descriptors[1][i];
    // A name that fills its array has no zero byte after it, so the search for its end stops at
    // the array's size.
    lines.push_back("field " + std::string(field.name, strnlen(field.name, sizeof field.name)) +
                    " " + field.type + " " + std::to_string(field.length) + " " +
                    std::to_string(field.decimals));
  }
  // Live and deleted records are collected apart and the live ones listed first, since the other
  // reader's lines come in that order and not in the order of the file.
  std::vector<std::string> live;
  std::vector<std::string> deleted;
  const TableHeader& header = table.header();
  for (std::int32_t record = 1; record <= header.record_count; ++record) {
    const std::vector<std::string> values = table.read(static_cast<float>(record));
    std::string line;
    // Values are compared in hex so that padding and bytes outside ASCII count exactly as they
    // stand in the file.
    for (std::size_t i = 1; i < values.size(); ++i) line += (i > 1 ? " " : "") + hex(values[i]);
    const std::string flag =
        table.file.read(header.header_length + (record - 1) * header.record_length + 1, 1);
    (flag == "*" ? deleted : live).push_back(line);
  }
  for (const std::string& line : live) lines.push_back("live " + line);
  for (const std::string& line : deleted) lines.push_back("deleted " + line);
  return lines;
}

class RealTables : public DbaseTable, public ::testing::WithParamInterface<std::string> {};

// Every record of every fixture, its fields' bytes as python3-dbfread reads them.
TEST_P(RealTables, ReadAsDbfreadReadsThem) {
  if (const std::string missing = testing::missing_python_module("dbfread"); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  const fs::path fixtures = fs::path(KALVENT_FIXTURES_DIR) / "dbf";
  for (const fs::directory_entry& entry : fs::directory_iterator(fixtures)) {
    // All the fixtures are copied, not just the table under test, so that a file which a table
    // needs beside it is there under its own name.
    fs::copy_file(entry.path(), entry.path().filename());
  }
  const std::vector<std::string> ours = our_raw_reading(GetParam());
  // At least three lines, so that two readings that both came back empty cannot pass for
  // agreement.
  EXPECT_GT(ours.size(), 2u);
  EXPECT_EQ(ours, testing::peer_lines("raw", GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealTables,
                         ::testing::Values("people.dbf", "dbase_03.dbf", "PYACFL.DBF",
                                           "dbase_83.dbf", "boolean-property.dbf",
                                           "blockgroups.dbf", "cities.dbf"),
                         [](const auto& info) {
                           // Test names may hold just letters, digits and underscores, and must
                           // differ: boolean-property.dbf becomes booleanproperty, dbase_03.dbf
                           // becomes dbase03.
                           std::string name = info.param.substr(0, info.param.find('.'));
                           std::erase(name, '-');
                           std::erase(name, '_');
                           return name;
                         });

// A table that python3-dbf made (Alice, Bob deleted, Carol), changed by our
// routines, as python3-dbfread and ogrinfo then read it.
struct Change {
  // Also serves as the test's name, so it must be unique and made of letters and digits.
  std::string name;
  std::function<void(OpenTable&)> change;
  std::vector<std::string> dbfread;  // after the date and the count
  // Deleted records are included, and both other programs must report this number.
  std::string count;
  // Keyed by the record's place counted from 0, with deleted records left out but still holding
  // their number: with Bob deleted, Carol is feature 2.
  std::map<int, std::string> ogr_features;
};

// Found by the test library through the parameter's namespace, so it must stay in the same one as
// Change. Without it, a failure would print the struct's raw bytes.
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

// The same records appear in two spellings, as the two programs print them: a price is 3.5 in one
// and 3.50 in the other, and deleted Bob needs no line for ogrinfo.
const std::string kAlice = "'Alice'|12|3.5|datetime.date(1987, 3, 1)|True";
const std::string kBob = "'Bob'|7|10.25|datetime.date(1980, 11, 12)|False";
const std::string kCarol = "'Carol'|300|0.75|datetime.date(1999, 12, 31)|True";
const std::string kOgrAlice = "NAME=Alice|QTY=12|PRICE=3.50|BIRTH=1987/03/01|OK=T";
const std::string kOgrCarol = "NAME=Carol|QTY=300|PRICE=0.75|BIRTH=1999/12/31|OK=T";

const std::vector<Change> kChanges = {
    {"Rewritten",
     [](OpenTable& t) {
       WriteRecord(1, t.file, 1, t.headers, t.descriptors,
                   {"", "Alicia", "13.7", "4.256", "19870302", "F"});
       static_cast<void>(UpdateTableHeader(3, 1, t.file, 1, t.headers));
     },
     {"live 'Alicia'|13|4.25|datetime.date(1987, 3, 2)|False", "live " + kCarol, "deleted " + kBob},
     "3",
     {{0, "NAME=Alicia|QTY=13|PRICE=4.25|BIRTH=1987/03/02|OK=F"}, {2, kOgrCarol}}},
    {"Appended",
     [](OpenTable& t) {
       WriteRecord(4, t.file, 1, t.headers, t.descriptors,
                   {"", "Dave", "5", "-0.5", "20000229", "T"});
       static_cast<void>(UpdateTableHeader(4, 1, t.file, 1, t.headers));
     },
     {"live " + kAlice, "live " + kCarol, "live 'Dave'|5|-0.5|datetime.date(2000, 2, 29)|True",
      "deleted " + kBob},
     "4",
     {{0, kOgrAlice}, {2, kOgrCarol}, {3, "NAME=Dave|QTY=5|PRICE=-0.50|BIRTH=2000/02/29|OK=T"}}},
    {"LiveRemoved",
     [](OpenTable& t) { static_cast<void>(RemoveRecord(1, t.file, 1, t.headers)); },
     {"live " + kCarol, "deleted " + kBob},
     "2",
     {{1, kOgrCarol}}},
    {"DeletedRemoved",
     [](OpenTable& t) { static_cast<void>(RemoveRecord(2, t.file, 1, t.headers)); },
     {"live " + kAlice, "live " + kCarol},
     "2",
     {{0, kOgrAlice}, {1, kOgrCarol}}},
    {"LastRemoved",
     [](OpenTable& t) { static_cast<void>(RemoveRecord(3, t.file, 1, t.headers)); },
     {"live " + kAlice, "deleted " + kBob},
     "2",
     {{0, kOgrAlice}}},
};

class ChangedTables : public DbaseTable, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedTables, ReadBackByOtherTools) {
  // The skip returns from the test at the first tool that is missing and gives the reason for it.
  for (const std::string& missing :
       {testing::missing_python_module("dbf"), testing::missing_python_module("dbfread"),
        testing::missing_ogrinfo()}) {
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  // Making the table prints nothing when it works, so any line here is a failure, and going on
  // without the table would make no sense.
  ASSERT_EQ(testing::peer_lines("make", "made.dbf"), std::vector<std::string>{});
  {
    OpenTable table("made.dbf");
    // The table goes out of scope right after the change, before the other programs open the file.
    GetParam().change(table);
  }
  std::vector<std::string> expected = {"date 1997-10-17", "count " + GetParam().count};
  expected.insert(expected.end(), GetParam().dbfread.begin(), GetParam().dbfread.end());
  EXPECT_EQ(testing::peer_lines("values", "made.dbf"), expected);
  const testing::OgrReading ogr = testing::ogr_reading("made.dbf");
  EXPECT_EQ(ogr.feature_count, GetParam().count);
  EXPECT_EQ(ogr.last_update, "1997-10-17");
  EXPECT_EQ(ogr.features, GetParam().ogr_features);
}

// A table stamped after 1999 keeps its century for the other readers.
TEST_F(DbaseTable, AStampAfter1999IsReadWithItsCentury) {
  for (const std::string& missing :
       {testing::missing_python_module("dbf"), testing::missing_python_module("dbfread"),
        testing::missing_ogrinfo()}) {
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  ASSERT_EQ(testing::peer_lines("make", "made.dbf"), std::vector<std::string>{});
  platform::machine().set_date({2026, 12, 24});
  {
    OpenTable table("made.dbf");
    static_cast<void>(UpdateTableHeader(3, 1, table.file, 1, table.headers));
  }
  EXPECT_EQ(testing::peer_lines("values", "made.dbf").at(0), "date 2026-12-24");
  EXPECT_EQ(testing::ogr_reading("made.dbf").last_update, "2026-12-24");
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedTables, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kalvent::toolkit
