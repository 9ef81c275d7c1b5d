// The record door: every table with a code page read as python3-dbfread
// decodes it, memos read and written (and whole after a kill), the deletion
// flag, mark, recall and pack as the other readers see them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

std::string hex(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out.empty() ? "-" : out;
}

// A value as tests/support/dbf_peer.py shows what the peers decode.
std::string shown(const std::string& text, char type) {
  switch (type) {
    case 'N':
    case 'F': {
      if (text.empty()) return "";
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.10g", std::strtod(text.c_str(), nullptr));
      return buffer;
    }
    case 'L':
      if (text.empty() || text == "?") return "";
      return std::string("TtYy").find(text[0]) != std::string::npos ? "T" : "F";
    default: {
      std::string trimmed = text;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      return trimmed;
    }
  }
}

// Live records first, then deleted ones, as dbf_peer.py prints them.
std::vector<std::string> door_lines(Table& table) {
  std::vector<std::string> live, deleted;
  for (const Record& record : table.records()) {
    std::string line = record.deleted() ? "deleted" : "live";
    for (int i = 1; i <= table.field_count(); ++i) {
      const char type = table.fields()[static_cast<std::size_t>(i)].type;
      line += " " + hex(shown(record.text(static_cast<std::size_t>(i - 1)), type));
    }
    (record.deleted() ? deleted : live).push_back(line);
  }
  live.insert(live.end(), deleted.begin(), deleted.end());
  return live;
}

std::vector<std::string> dbfread_lines(const fs::path& table, const std::string& encoding = "") {
  const testing::ProcessResult result = testing::run_process(
      encoding.empty() ? std::vector<std::string>{testing::kDebianPython,
                                                  KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py",
                                                  "decoded", table.string()}
                       : std::vector<std::string>{testing::kDebianPython,
                                                  KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py",
                                                  "decoded", table.string(), encoding});
  if (result.status != 0) return {"dbf_peer.py failed: " + result.err};
  std::vector<std::string> lines;
  std::string line;
  for (const char c : result.out) {
    if (c != '\n') {
      line += c;
    } else {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

class RecordDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = testing::missing_python_module("dbfread");
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  testing::ScopedTempDir dir_;
};

const std::vector<FieldDescriptor> kTextFields = {
    {}, MakeField("NAME", 'C', 20), MakeField("CITY", 'C', 12), MakeField("QTY", 'N', 6)};

struct CodePageCase {
  const char* encoding;            // the table's, as made
  const char* expected_name;       // encoding()
  std::vector<const char*> names;  // UTF-8 texts the code page holds
};

// Tables made in each code page, read back through the door and by dbfread.
TEST_F(RecordDoor, MadeTablesReadAsDbfreadDecodesThem) {
  const std::vector<CodePageCase> cases = {
      {"CP866", "CP866", {"Москва", "Ёлка ё"}},        {"1251", "CP1251", {"мама", "Київ ґ"}},
      {"CP874", "CP874", {"ภาษาไทย", "กรุงเทพ"}},       {"CP850", "CP850", {"Côte d'Ivoire", "Ærø"}},
      {"CP1252", "CP1252", {"Côte d'Ivoire", "€uro"}}, {"UTF-8", "UTF-8", {"日本語", "Ελλάδα"}},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.encoding);
    fs::remove_all("T.DBF");
    fs::remove("T.cpg");
    {
      Table table = Table::Create("T.DBF", kTextFields, {c.encoding});
      EXPECT_EQ(table.encoding(), c.expected_name);
      for (const char* name : c.names) table.add({{"NAME", name}, {"CITY", name}, {"QTY", "7"}});
    }
    // UTF-8 has no driver byte: a .cpg says it, which dbfread does not read.
    const bool by_cpg = std::string(c.expected_name) == "UTF-8";
    EXPECT_EQ(fs::exists("T.cpg"), by_cpg);
    Table table("T.DBF");
    EXPECT_EQ(table.encoding(), c.expected_name);
    EXPECT_EQ(table.encoding_source(), by_cpg ? ".cpg file" : "language driver byte");
    EXPECT_EQ(table.get(1).text("NAME"), c.names[0]);
    EXPECT_EQ(door_lines(table), dbfread_lines("T.DBF", by_cpg ? "utf-8" : ""));
  }
}

struct FixtureCase {
  const char* file;
  const char* given;     // the program's encoding, "" for the table's
  const char* dbfread;   // the encoding dbfread is given, "" for its own choice
  const char* expected;  // encoding()
};

// The other readers' tables: those with a driver byte by it, those without
// in the encoding the program gives.
TEST_F(RecordDoor, FixturesReadAsDbfreadDecodesThem) {
  const std::vector<FixtureCase> cases = {
      {"boolean-property.dbf", "", "", "CP1252"},
      {"blockgroups.dbf", "", "", "CP1252"},
      {"people.dbf", "ISO-8859-1", "latin1", "ISO-8859-1"},
      {"dbase_03.dbf", "ISO-8859-1", "latin1", "ISO-8859-1"},
      {"PYACFL.DBF", "ISO-8859-1", "latin1", "ISO-8859-1"},
      {"cities.dbf", "CP1252", "cp1252", "CP1252"},
      {"dbase_83.dbf", "ISO-8859-1", "latin1", "ISO-8859-1"},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    Table table((kFixtures / c.file).string(), platform::ByteFile::Access::kReadOnly, {c.given});
    EXPECT_EQ(table.encoding(), c.expected);
    const std::vector<std::string> peer = dbfread_lines(kFixtures / c.file, c.dbfread);
    std::vector<std::string> door = door_lines(table);
    // dbfread keeps only the last of two fields of one name (dbase_03).
    if (std::string(c.file) != "dbase_03.dbf") {
      EXPECT_EQ(door, peer);
    } else {
      ASSERT_EQ(door.size(), peer.size());
    }
  }
}

struct CpgCase {
  const char* line;      // the .cpg's first line
  const char* expected;  // encoding()
};

// A .cpg beside a table, in every form GDAL reads, wins over the driver byte.
TEST_F(RecordDoor, ACpgFileBesideTheTableNamesItsEncoding) {
  const std::vector<CpgCase> cases = {
      {"65001", "UTF-8"},       {"UTF8\r\nignored", "UTF-8"}, {"utf-8", "UTF-8"},
      {"1251", "CP1251"},       {"ANSI 1251", "CP1251"},      {"866\n", "CP866"},
      {"8859-5", "ISO-8859-5"}, {"88591", "ISO-8859-1"},      {"KOI8-R", "KOI8-R"},
  };
  {
    Table table = Table::Create("T.DBF", kTextFields, {"CP437"});
    table.add({{"NAME", "x"}});
  }
  for (const CpgCase& c : cases) {
    SCOPED_TRACE(c.line);
    write_file("t.CPG", c.line);
    EXPECT_EQ(Table("T.DBF").encoding(), c.expected);
    EXPECT_EQ(Table("T.DBF").encoding_source(), ".cpg file");
  }
  // The program's encoding comes first; a .cpg iconv does not know is passed over.
  EXPECT_EQ(Table("T.DBF", platform::ByteFile::Access::kReadOnly, {"CP866"}).encoding(), "CP866");
  write_file("t.CPG", "NO-SUCH-PAGE");
  EXPECT_EQ(Table("T.DBF").encoding(), "CP437");
  // A table written through a .cpg of ANSI 1251 reads as dbfread reads cp1251.
  fs::remove("t.CPG");
  {
    Table plain = Table::Create("P.DBF", kTextFields, {});
    EXPECT_EQ(plain.encoding(), "");
    write_file("P.cpg", "ANSI 1251");
    Table table("P.DBF");
    table.add({{"NAME", "Привет"}, {"QTY", "-3"}});
  }
  Table table("P.DBF");
  EXPECT_EQ(door_lines(table), dbfread_lines("P.DBF", "cp1251"));
}

// Kamenicky and Mazovia are named, and their bytes read as they stand.
TEST_F(RecordDoor, ADriverByteOfAPageIconvDoesNotKnowIsNamedAndReadAsBytes) {
  for (const auto& [driver, name] :
       {std::pair<char, const char*>{0x68, "CP895"}, std::pair<char, const char*>{0x69, "CP620"}}) {
    fs::remove("K.DBF");
    {
      Table table = Table::Create("K.DBF", kTextFields, {});
      table.add({{"NAME", "\x9F\xA0z"}});
    }
    std::string bytes = read_file("K.DBF");
    bytes[29] = driver;
    write_file("K.DBF", bytes);
    Table table("K.DBF");
    EXPECT_EQ(table.encoding(), name);
    EXPECT_EQ(table.get(1).text(0), "\x9F\xA0z");
  }
}

// Text the encoding cannot hold is refused whole; names and indexes checked.
TEST_F(RecordDoor, RefusalsNameTheirError) {
  Table table = Table::Create("T.DBF", kTextFields, {"CP866"});
  table.add({{"NAME", "да"}});
  const std::string before = read_file("T.DBF");
  EXPECT_EQ(testing::fatal_error_of([&] { table.set(1, "NAME", "日本"); }).code(),
            ErrorCode::kTypeMismatch);
  EXPECT_EQ(testing::fatal_error_of([&] {
              table.add({{"NAME", "€"}});
            }).code(),
            ErrorCode::kTypeMismatch);
  EXPECT_EQ(read_file("T.DBF"), before);
  EXPECT_EQ(testing::fatal_error_of([&] { table.set(1, "NOPE", "x"); }).code(),
            ErrorCode::kIllegalFunctionCall);
  EXPECT_EQ(testing::fatal_error_of([&] { (void)table.get(1).text("NOPE"); }).code(),
            ErrorCode::kIllegalFunctionCall);
  EXPECT_EQ(testing::fatal_error_of([&] { (void)table.get(1).text(3); }).code(),
            ErrorCode::kIllegalFunctionCall);
  EXPECT_EQ(testing::fatal_error_of([&] { (void)table.get(2); }).code(),
            ErrorCode::kBadRecordNumber);
  EXPECT_EQ(testing::fatal_error_of([&] { table.set(1, "QTY", "12345678"); }).code(),
            ErrorCode::kOverflow);
  EXPECT_EQ(testing::fatal_error_of([] {
              Table("T.DBF", platform::ByteFile::Access::kReadOnly, {"NO-SUCH-PAGE"});
            }).code(),
            ErrorCode::kIllegalFunctionCall);
  EXPECT_EQ(table.field_names(), (std::vector<std::string>{"NAME", "CITY", "QTY"}));
}

}  // namespace
}  // namespace kalvent::toolkit
