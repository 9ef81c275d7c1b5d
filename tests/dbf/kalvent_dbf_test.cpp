// kalvent-dbf: csv of the real tables against dbfread's values, check on a
// whole table and on each fault it names, the usage and its statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf_program.h"
#include "dbf_peers.h"
#include "temp_dir.h"
#include <kalvent/toolkit/dbase.h>

namespace kalvent::dbf {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const fs::path kFixtures = KALVENT_SOURCE_DIR "/tests/fixtures/dbf";

struct DbfRun {
  int status = 0;
  std::string out;
  std::string err;
};

std::string contents(std::FILE* file) {
  // RunDbf leaves the position behind its last byte. The int `c` tells a byte 0xFF from EOF.
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

DbfRun run(std::vector<std::string> words) {
  words.insert(words.begin(), "kalvent-dbf");
  // These pointers lead into `words`, which must not change until RunDbf has returned; the
  // program's name is therefore put in front first.
  std::vector<const char*> arguments;
  for (const std::string& word : words) arguments.push_back(word.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  DbfRun result;
  result.status = RunDbf(arguments, out, err);
  result.out = contents(out);
  result.err = contents(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

// The CSV's rows of cells (RFC 4180: quoted cells, "" for a quote, CRLF).
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // One row with one empty cell stands ready, so rows.back().back() exists from the first byte on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& cell = rows.back().back();
    if (quoted) {
      // A doubled quote must be looked for before a closing one. "say ""hi""" in its outer quotes
      // gives say "hi": each inner pair adds one quote, and the single one left at the end closes
      // the cell.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      // The 1 makes a row of one empty cell, not a row without cells, as the next byte is added to
      // its last cell.
      rows.emplace_back(1);
    } else {
      cell += c;
    }
  }
  // "a,b" and a CRLF give the row {a, b} and then a row of one empty cell, which goes here. A text
  // without a last CRLF would lose a real row.
  rows.pop_back();  // after the last CRLF
  return rows;
}

std::string unhex(const std::string& hex) {
  // The words are read with >>, which would pass over an empty one, so "-" stands for the empty
  // value. Otherwise two digits make a byte: "4142" gives "AB".
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

class KalventDbf : public ::testing::Test {
 protected:
  // The tests use bare names such as M.DBF and rely on this directory being the current one. Each
  // test has its own, so a table damaged by one is not met by another.
  testing::ScopedTempDir dir_;
};

struct CsvCase {
  const char* file;
  const char* encoding;  // for kalvent-dbf and dbfread alike; "" for the table's own
};

// Every real table: the cells as dbfread decodes the live records, the
// character fields compared as text, the numbers as numbers.
TEST_F(KalventDbf, CsvOfTheRealTablesHoldsDbfreadsValues) {
  const std::string missing = testing::missing_python_module("dbfread");
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::vector<CsvCase> cases = {
      {"people.dbf", "latin1"},     {"PYACFL.DBF", "latin1"}, {"cities.dbf", "cp1252"},
      {"boolean-property.dbf", ""}, {"blockgroups.dbf", ""},  {"dbase_83.dbf", "latin1"},
  };
  for (const CsvCase& c : cases) {
    SCOPED_TRACE(c.file);
    fs::copy(kFixtures / c.file, c.file, fs::copy_options::overwrite_existing);
    // This table's memo text is in a second file of the same name, which has to lie beside the
    // copy.
    if (std::string(c.file) == "dbase_83.dbf")
      fs::copy(kFixtures / "dbase_83.dbt", "dbase_83.dbt", fs::copy_options::overwrite_existing);
    std::vector<std::string> words = {"csv", c.file};
    // Put in after the command word: {"csv", "people.dbf"} becomes {"csv", "--encoding", "latin1",
    // "people.dbf"}.
    if (*c.encoding != '\0') words.insert(words.begin() + 1, {"--encoding", c.encoding});
    const DbfRun result = run(words);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto rows = parse_csv(result.out);
    toolkit::Table table(c.file);
    ASSERT_EQ(rows.at(0), table.field_names());
    const testing::ProcessResult peer = testing::run_process(
        *c.encoding == '\0'
            ? std::vector<std::string>{testing::kDebianPython,
                                       KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py", "decoded",
                                       c.file}
            : std::vector<std::string>{testing::kDebianPython,
                                       KALVENT_SOURCE_DIR "/tests/support/dbf_peer.py", "decoded",
                                       c.file, c.encoding});
    ASSERT_EQ(peer.status, 0) << peer.err;
    std::istringstream lines(peer.out);
    // Row 0 holds the field names, so the peer's first record belongs to row 1.
    std::size_t row = 1;
    for (std::string line; std::getline(lines, line); ++row) {
      std::istringstream words_in(line);
      std::string kind, word;
      words_in >> kind;
      // The records from here on are left out of a plain csv. The break skips the loop's ++row, so
      // `row` stays one past the last live record.
      if (kind == "deleted") break;
      ASSERT_LT(row, rows.size());
      for (std::size_t i = 0; words_in >> word; ++i) {
        const std::string expected = unhex(word);
        // Blanks that fill a field up to its width are no difference; at() throws when the row has
        // too few cells.
        std::string cell = rows[row].at(i);
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        // Place 0 of fields() is no real field, so cell 0 belongs to fields()[1].
        const char type = table.fields()[i + 1].type;
        // As numbers, "12.50" and "12.5" are equal. Empty cells are compared first because
        // std::stod throws on an empty string.
        if (type == 'N' || type == 'F') {
          EXPECT_EQ(cell.empty(), expected.empty()) << row << " " << i;
          if (!cell.empty()) {
            EXPECT_DOUBLE_EQ(std::stod(cell), std::stod(expected));
          }
        } else if (type == 'L') {
          // A blank and a "?" both count as not set. "y" becomes "T" and "n" becomes "F", the
          // forms the peer's values are compared in.
          EXPECT_EQ(
              cell.empty() || cell == "?"
                  ? ""
                  : std::string(std::string("TtYy").find(cell[0]) != std::string::npos ? "T" : "F"),
              expected);
        } else {
          EXPECT_EQ(cell, expected) << "row " << row << " field " << i;
        }
      }
    }
    // The loop follows the peer's lines and would not notice extra CSV rows. With two live records
    // `row` ends at 3, which must be the header and two rows.
    EXPECT_EQ(row, rows.size());
  }
}

TEST_F(KalventDbf, CsvLeavesDeletedRecordsOutQuotesFormulasAndSaysWhenNoEncodingIsStated) {
  fs::copy(kFixtures / "people.dbf", "people.dbf");
  const DbfRun plain = run({"csv", "people.dbf"});
  EXPECT_EQ(plain.out, "NAME,BIRTHDATE\r\nAlice,19870301\r\nBob,19801112\r\n");
  // The note goes to the error stream, so the CSV itself stays free of it.
  EXPECT_NE(plain.err.find("states no encoding"), std::string::npos);
  // Here the option stands before the command; the test above puts one after it.
  EXPECT_EQ(run({"--deleted", "csv", "people.dbf"}).out, plain.out + "Deleted Guy,19791222\r\n");
  struct Cell {
    const char* text;
    const char* written;
  };
  // A spreadsheet would compute text that begins with "=", "+" or "@", so a ' is put before it.
  // "-12.5" is a plain number and stays bare, though it begins with a sign.
  for (const Cell& cell : std::vector<Cell>{{"=SUM(A1)", "\"'=SUM(A1)\""},
                                            {"+1+2", "\"'+1+2\""},
                                            {"-12.5", "-12.5"},
                                            {"@cmd", "\"'@cmd\""},
                                            {"a,b", "\"a,b\""},
                                            {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                            {"two\nlines", "\"two\nlines\""},
                                            {"plain", "plain"}}) {
    std::string line;
    AppendCsvCell(line, cell.text);
    EXPECT_EQ(line, cell.written) << cell.text;
  }
}

struct FaultCase {
  const char* what;
  std::size_t at;     // the byte changed
  std::string bytes;  // what it becomes; empty: the file cut there
  const char* fault;  // the start of the fault named
};

TEST_F(KalventDbf, CheckPassesAWholeTableAndNamesEachFault) {
  for (const char* file : {"people.dbf", "dbase_03.dbf", "PYACFL.DBF", "boolean-property.dbf",
                           "blockgroups.dbf", "cities.dbf"}) {
    const DbfRun result = run({"check", (kFixtures / file).string()});
    EXPECT_EQ(result.status, 0) << file << ": " << result.out;
  }
  {
    // The empty entry takes place 0, as real fields count from 1. Only record 1 has a memo, so the
    // pointer faults below are made there. The block ends the table object's life before its file
    // is checked and changed.
    toolkit::Table table = toolkit::Table::Create(
        "M.DBF", {{}, toolkit::MakeField("NAME", 'C', 8), toolkit::MakeField("NOTES", 'M', 10)},
        {});
    table.add({{"NAME", "a"}, {"NOTES", "memo"}});
    table.add({{"NAME", "b"}});
  }
  EXPECT_EQ(run({"check", "M.DBF"}).status, 0);
  const std::string whole = read_file("M.DBF");
  // The header's 32 bytes and 32 for each of two fields end at 96, where the 0x0D stands; record 1
  // begins at 97.
  const std::size_t first = 32 * 3 + 1;  // record 1's flag
  // The flag, NAME and NOTES make 19 bytes, so record 2's flag is at 116 and the end mark at 135.
  const std::size_t length = 1 + 8 + 10;
  // Byte 4 claims 9 records where 2 are held. Byte 48 is NAME's length: 9 for 8 makes 20 bytes of
  // fields and flag in a record of 19. The zero record length needs its explicit size 2, since a
  // plain literal would give an empty string and so mean a cut. The pointer texts fill the ten
  // bytes of NOTES exactly.
  const std::vector<FaultCase> cases = {
      {"a short file", 20, "", "header:"},
      {"a record length of 0", 10, std::string("\0\0", 2), "layout:"},
      {"no 0x0D", 32 * 3, "X", "layout: no 0x0D"},
      {"a field longer than the record", 32 + 16, "\x09", "layout: the fields fill"},
      {"a count past the file", 4, "\x09", "count:"},
      {"a bad end mark", first + 2 * length, "Z", "end mark:"},
      {"a bad flag", first + length, "X", "flags: record 2"},
      {"a pointer that is no number", first + 9, "12ab      ", "memo: record 1 field NOTES holds"},
      {"a pointer past the memo file", first + 9, "        99",
       "memo: record 1 field NOTES points"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the whole table, so faults do not add up.
    std::string bytes = whole;
    if (c.bytes.empty()) {
      bytes.resize(c.at);
    } else {
      // As many bytes go as come, so the file keeps its length and the bytes behind stay in place.
      bytes.replace(c.at, c.bytes.size(), c.bytes);
    }
    write_file("M.DBF", bytes);
    const DbfRun result = run({"check", "M.DBF"});
    EXPECT_EQ(result.status, 1);
    // With position 0, rfind matches only at the start: the named fault has to be the first thing
    // reported.
    EXPECT_EQ(result.out.rfind("M.DBF: " + std::string(c.fault), 0), 0u) << result.out;
  }
  // With the table whole again, the memo file's absence is the only fault left.
  write_file("M.DBF", whole);
  fs::remove("M.DBT");
  EXPECT_NE(run({"check", "M.DBF"}).out.find("which is missing"), std::string::npos);
}

TEST_F(KalventDbf, InfoTellsTheTableAndUsageErrorsAreStatus2) {
  fs::copy(kFixtures / "PYACFL.DBF", "PYACFL.DBF");
  const DbfRun info = run({"info", "PYACFL.DBF"});
  EXPECT_EQ(info.status, 0);
  // The line breaks are part of what is sought, so "records: 450" would not pass for 45.
  for (const char* line :
       {"version: 0x03\n", "date: 2014-04-14\n", "records: 45\n", "deleted: 30\n", "fields: 20\n",
        "  AFHRPW N(9,5)\n", "encoding: none (none stated)\n", "memo file: none\n"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line;
  }
  EXPECT_NE(run({"info", "--encoding=866", "PYACFL.DBF"}).out.find("encoding: CP866 (the program)"),
            std::string::npos);
  EXPECT_EQ(run({"--help"}).status, 0);
  EXPECT_EQ(run({"-V"}).out.rfind("kalvent-dbf ", 0), 0u);
  // In order: no command, an unknown one, no table, two tables, an unknown option, an option
  // without its value, and an option that check does not take.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{},
                                             {"list", "PYACFL.DBF"},
                                             {"csv"},
                                             {"csv", "A.DBF", "B.DBF"},
                                             {"csv", "--bogus", "PYACFL.DBF"},
                                             {"csv", "PYACFL.DBF", "--encoding"},
                                             {"check", "--deleted", "PYACFL.DBF"}}) {
    const DbfRun result = run(words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("kalvent-dbf: ", 0), 0u);
  }
  // "--" ends the options: a table may be named like one.
  EXPECT_EQ(run({"info", "--", "--bogus"}).status, 2);
  // A usage error has status 2 as well; only the message shows that "--bogus" was taken as a
  // table's name.
  EXPECT_NE(run({"info", "--", "--bogus"}).err.find("File not found"), std::string::npos);
}

}  // namespace
}  // namespace kalvent::dbf
