// The Table handle's record numbers and counts hold every record a table
// can have, and its values vectors are checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
using testing::fatal_error_of;
using testing::read_file;

class DbaseHandle : public ::testing::Test {
 protected:
  // Changes stamp the table with the machine's date, so a fixed one keeps the header bytes the
  // same from run to run.
  void SetUp() override { platform::machine().set_date({2025, 6, 30}); }
  void TearDown() override { platform::machine().reset(); }
  testing::ScopedTempDir dir_;
};

// 2^24 + 1 two-byte records, sparse on disk: the first record number a
// single-precision number cannot tell from its neighbour is the last.
constexpr std::int64_t kRecords = (std::int64_t{1} << 24) + 1;
// 32 bytes of table header, 32 for the single field's descriptor and 1 terminator; the first
// record starts at this zero-based offset.
constexpr std::int64_t kHeader = 65;

// Zero-based offset of a record's one data byte, after its flag byte: record 1 gives 65 + 0 + 1 =
// 66.
std::int64_t field_offset(std::int64_t record) { return kHeader + 2 * (record - 1) + 1; }

// Reads through a separate read-only handle. ByteFile positions count from 1, hence the + 1; a
// read past the end comes back empty and gives '?'.
char byte_at(std::int64_t offset) {
  platform::ByteFile file("BIG.DBF", platform::ByteFile::Access::kReadOnly);
  const std::string byte = file.read(offset + 1, 1);
  return byte.empty() ? '?' : byte[0];
}

TEST_F(DbaseHandle, RecordNumbersPast16MillionAreExact) {
  // No end mark here, because the resize below must put record 1 directly after the header. The
  // bytes it adds read as zero, which is why untouched records hold '\0'.
  std::string header = testing::table_bytes({.fields = {{"A", 'C', 1}}, .end_mark = false});
  testing::put_little_endian(header, 4, static_cast<std::uint32_t>(kRecords), 4);
  testing::write_file("BIG.DBF", header);
  fs::resize_file("BIG.DBF", static_cast<std::uintmax_t>(kHeader + 2 * kRecords));
  Table table("BIG.DBF");
  ASSERT_EQ(table.count(), kRecords);
  table.write(kRecords, {"", "x"});
  EXPECT_EQ(byte_at(field_offset(kRecords)), 'x');
  // Rounded to single precision, 16,777,217 becomes 16,777,216, and the write would have landed
  // here.
  EXPECT_EQ(byte_at(field_offset(kRecords - 1)), '\0');
  EXPECT_EQ(table.read(kRecords)[1], "x");
  EXPECT_EQ(table.read(kRecords - 1)[1], std::string(1, '\0'));
  // 65537 is 2^16 + 1, so a number cut to 16 bits would name record 1 instead.
  table.write(65537, {"", "y"});
  struct Find {
    std::string text;
    std::int64_t start;
    std::int64_t found;
  };
  // The start record is itself searched, and 0 means no match, also when the start lies past the
  // last record.
  for (const Find& f : std::vector<Find>{{"y", 40000, 65537},
                                         {"y", 65537, 65537},
                                         {"y", 65538, 0},
                                         {"x", 65537, kRecords},
                                         {"x", kRecords, kRecords},
                                         {"x", kRecords + 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << f.text << " from " << f.start);
    EXPECT_EQ(table.find(f.text, 1, f.start), f.found);
  }
  // The removal takes the last record, not its neighbour.
  EXPECT_TRUE(table.remove(kRecords));
  EXPECT_EQ(table.count(), kRecords - 1);
  // The flag byte of the removed record is now the first byte after the remaining ones, where the
  // end mark belongs.
  EXPECT_EQ(byte_at(field_offset(kRecords) - 1), '\x1A');
  EXPECT_EQ(byte_at(field_offset(kRecords - 1)), '\0');
  EXPECT_EQ(table.append({"", "z"}), kRecords);
  EXPECT_EQ(table.find("z", 1, kRecords - 1), kRecords);
}

// One value per field after the unused [0], or "Illegal function call"
// before anything is written.
TEST_F(DbaseHandle, AValuesVectorHoldsSlotZeroAndEveryField) {
  // The temporary handle is gone at the end of this statement, before the file is read for
  // comparison.
  Table::Create("T.DBF", {{}, MakeField("NAME", 'C', 8), MakeField("QTY", 'N', 4)})
      .append({"", "Ash", "1"});
  const std::string before = read_file("T.DBF");
  Table table("T.DBF");
  // The right size is 3. Both two-value vectors fail on size alone, whichever slot was left out.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"Elm", "2"}, {"", "Elm"}, {"", "Elm", "2", "extra"}};
  for (const std::vector<std::string>& values : wrong) {
    SCOPED_TRACE(values.size());
    // Record 1 exists, so the write can be refused only for its values.
    for (const auto& call : std::vector<std::function<void()>>{[&] { table.write(1, values); },
                                                               [&] { table.append(values); }}) {
      const platform::FatalError error = fatal_error_of(call);
      EXPECT_EQ(error.code(), ErrorCode::kIllegalFunctionCall);
      EXPECT_EQ(error.file_name(), "T.DBF");
    }
  }
  // Closed before the comparison, so that a change still held by the handle would show in the
  // file.
  table.close();
  EXPECT_EQ(read_file("T.DBF"), before);
}

}  // namespace
}  // namespace kalvent::toolkit
