// dBASE III tables: layouts, records read, written, appended, removed and
// searched, new tables, the caller's lock, and the Table handle over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/dos/files.h>

namespace kalvent::toolkit {

// dBASE III tables read and changed in place through the caller's open file.
// The caller owns the header array (one header per table slot, slots from 1),
// the descriptor table ([slot][field index from 1]) and the field values
// (from index 1); the routines grow these vectors rather than write past
// them, and a slot that was never loaded reads as an all-zero header.
//
// Record numbers below 1, and slots below 0, end with a fatal error report.
// Nothing loops past the end of the file, whatever its header says, and no
// write lands past the record after the file's last whole record ("Bad
// record number").
//
// The field list ends at the descriptor that begins with 0x0D. A table whose
// field lengths and flag byte do not add up to its record length, or whose
// version byte names 48-byte descriptors (dBASE 7), is read only as far as
// its fields lie inside the record; every routine that would write to it
// ends with "Table layout not understood" before a byte changes.
//
// Every routine sees the file as it is when it is called, and holds an
// advisory lock on it while it runs: a shared one to read, an exclusive one
// to write. Between LockTable and UnlockTable the caller holds the exclusive
// lock for a sequence of calls; the writes of that sequence may wait in
// memory until UnlockTable (or the file's close), since no one else can
// read the table meanwhile.

// Bytes 0-11 of the file, in their order and widths.
struct TableHeader {
  std::uint8_t version;
  std::uint8_t year;  // years since 1900, as every reader takes it
  std::uint8_t month;
  std::uint8_t day;
  std::int32_t record_count;
  std::int16_t header_length;
  std::int16_t record_length;  // the deletion flag included
};
static_assert(sizeof(TableHeader) == 12);

// Bytes 0-17 of a field descriptor.
struct FieldDescriptor {
  char name[11];  // padded with NUL bytes
  char type;      // "N" is numeric for WriteRecord; every other type is text
  std::uint8_t reserved[4];
  std::uint8_t length;
  std::uint8_t decimals;
};
static_assert(sizeof(FieldDescriptor) == 18);

// A descriptor for CreateTable: the name (up to 11 bytes are kept, so that
// CreateTable can refuse one over 10), type, length and decimals.
FieldDescriptor MakeField(std::string_view name, char type, std::uint8_t length,
                          std::uint8_t decimals = 0);

using TableHeaders = std::vector<TableHeader>;
using TableDescriptors = std::vector<std::vector<FieldDescriptor>>;

// Reads the header and the descriptors of the file into the slot. A header
// length below 64 gives no fields; bytes the file does not have read as 0.
void LoadTableLayout(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                     TableDescriptors& descriptors);

// Writes the new count (and, when stamp is 1, today's date) into the slot's
// header and the file. 1 when the file's length did not fit the header
// before the update, else 0.
std::int16_t UpdateTableHeader(float count, float stamp, platform::ByteFile& file,
                               std::int16_t slot, TableHeaders& headers);

// 0 when the fields were read (shorter or empty past the end of the file);
// 1 when nothing was read: a record number that gives no whole byte
// position, or a table whose record length is 0.
std::int16_t ReadRecord(float record, platform::ByteFile& file, std::int16_t slot,
                        const TableHeaders& headers, const TableDescriptors& descriptors,
                        std::vector<std::string>& values);

// Writes the field texts of one record. Numeric fields ("N"): a text as
// long as the field is written as it stands, an all-blank one stays blank,
// a shorter number with exactly the field's decimals is right-aligned as it
// stands; any other text is written from its value in double precision with
// the field's decimals, or with fewer where that makes it fit, and a value
// whose whole part does not fit ends with "Overflow", nothing written. A new
// record (where the end mark or the end of the file is) gets a blank
// deletion flag, and the end mark after it unless counted records follow.
// The header is not changed. 2 when the record's position was not a whole
// byte position (the record is written all the same), else 0.
std::int16_t WriteRecord(float record, platform::ByteFile& file, std::int16_t slot,
                         const TableHeaders& headers, const TableDescriptors& descriptors,
                         const std::vector<std::string>& values);

// Moves the later records back over the record, each with its own deletion
// flag, puts the end mark after the new last record, and lowers the count
// with today's date. The file keeps its length. 1 when the record number
// exceeds the count (nothing changed), else 0.
std::int16_t RemoveRecord(float record, platform::ByteFile& file, std::int16_t slot,
                          TableHeaders& headers);

// The first record from start on whose field holds the text (bytes compared
// exactly), deleted records included; 0 when none does. Record numbers are
// single-precision numbers, exact for every record up to 16,777,216 (2^24);
// past it only the numbers a single holds are, and finding any other record
// ends with the fatal error "Record number past 16,777,216 that a
// single-precision number cannot hold" rather than return its neighbour.
float FindRecord(platform::ByteFile& file, std::int16_t slot, std::string_view text,
                 std::int16_t field, const TableHeaders& headers,
                 const TableDescriptors& descriptors, std::int16_t start);

// A new dBASE III table (version 3, today's date, no records): the fields
// from index 1, then the 0x0D terminator and the end mark. "File already
// exists" for a name that is taken; "Illegal function call" for no fields or
// a bad descriptor (a name empty or over 10 characters, a type other than C,
// N, D, L or F, length 0, a C field over 254 or an N or F field over 20
// bytes, decimals not below the length).
void CreateTable(std::string_view dos_name, const std::vector<FieldDescriptor>& fields);

// Under the exclusive lock: reads the file's count N afresh, writes record
// N + 1 (blank flag, the fields as WriteRecord writes them, the end mark
// after it), then the count N + 1 with today's date. The caller's header
// becomes the file's. The new record's number.
float AppendRecord(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                   const TableDescriptors& descriptors, const std::vector<std::string>& values);

// The caller's exclusive lock for a sequence of calls (a shared one on a
// file opened for reading only). UnlockTable puts the writes held since
// LockTable in the file and releases the lock; a failure to write them ends
// with its fatal error there.
void LockTable(platform::ByteFile& file);
void UnlockTable(platform::ByteFile& file);

// What every change of a table is whole against, for the whole process:
// kKilled (the default) a killed process; kPowerLoss a power loss as well,
// at the cost of syncing the journal, its folder and the table at each
// change, as a rollback-journal database does in its full mode.
enum class TableDurability { kKilled, kPowerLoss };
void SetTableDurability(TableDurability durability);

// A dBASE table held open by a program: the file, its header and fields,
// and where each field lies in a record, over the routines above. Closed
// when the handle goes; failures are fatal errors, as the routines report
// them.
//
//   auto table = kalvent::toolkit::Table::Create("PEOPLE.DBF", fields);
//   table.append({"", "Alice", "12"});
//   std::int64_t found = table.find("Alice", 1);
//
// Record numbers and counts are 64-bit whole numbers, exact for every
// record a table can hold. A values vector holds the unused [0] and one
// value per field; any other length is "Illegal function call".

class Table {
 public:
  // An existing table ("File not found" when there is none), its layout loaded.
  explicit Table(std::string_view dos_name,
                 platform::ByteFile::Access access = platform::ByteFile::Access::kReadWrite);
  // A new table made by CreateTable, then opened.
  static Table Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields);

  const std::string& name() const { return file_.name(); }
  const TableHeader& header() const { return headers_[kSlot]; }
  // The records the table held when last loaded, appended to or removed
  // from: the header's count, or the whole records the file holds when they
  // are fewer. reload() reads it afresh.
  std::int64_t count() const { return count_; }
  // From index 1; [0] unused.
  const std::vector<FieldDescriptor>& fields() const { return descriptors_[kSlot]; }
  int field_count() const { return static_cast<int>(fields().size()) - 1; }
  // Field i's first byte counted from the record's deletion flag (at 0).
  std::size_t field_offset(int field) const { return offsets_.at(static_cast<std::size_t>(field)); }
  // The field whose name is the text (letter case ignored); 0 when none is.
  int field_index(std::string_view field_name) const;

  // Values from index 1, each as long as its field.
  std::vector<std::string> read(std::int64_t record);
  void write(std::int64_t record, const std::vector<std::string>& values);
  // The new record's number.
  std::int64_t append(const std::vector<std::string>& values);
  // False when the record is past the count but in the file.
  bool remove(std::int64_t record);
  // The first record from start whose field holds the text; 0 when none.
  std::int64_t find(std::string_view text, int field, std::int64_t start = 1);
  // Writes the count and today's date; true when the file's length had not
  // matched the count.
  bool update_header();
  // The header and fields as the file holds them now.
  void reload();

  // The caller's lock for a sequence of calls (LockTable, UnlockTable).
  void lock() { LockTable(file_); }
  void unlock() { UnlockTable(file_); }
  // Held writes reach the file; a failure is reported here.
  void close() { file_.close(); }

  platform::ByteFile& file() { return file_; }

 private:
  static constexpr std::int16_t kSlot = 1;
  void work_out_offsets();
  void require_values(const std::vector<std::string>& values) const;

  platform::ByteFile file_;
  TableHeaders headers_;
  TableDescriptors descriptors_;
  std::vector<std::size_t> offsets_;
  std::int64_t count_ = 0;
};

}  // namespace kalvent::toolkit
