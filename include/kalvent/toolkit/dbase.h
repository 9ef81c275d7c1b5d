// dBASE III tables: layouts, records read, written, appended, removed and
// searched, new tables, the caller's lock, and the Table handle over them.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kalvent/platform/api.h>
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
// Every routine works on the records the file holds when it is called: the
// header's count where the file holds that many whole records, else the
// whole records it holds; the routines given the caller's header leave it
// equal to the file's.
//
// Fields of the types C, N, F, D and L are written; the bytes of any other
// type are kept, and a value that would change them ends with "Type
// mismatch" (naming the field) before a byte changes.
//
// Every routine sees the file as it is when it is called, and holds an
// advisory lock on it while it runs: a shared one to read, an exclusive one
// to write. Between LockTable and UnlockTable the caller holds the exclusive
// lock for a sequence of calls; the writes of that sequence may wait in
// memory until UnlockTable (or the file's close), since no one else can
// read the table meanwhile.

// Bytes 0-11 of the file, in their order and widths.
struct KALVENT_API TableHeader {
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
struct KALVENT_API FieldDescriptor {
  char name[11];  // padded with NUL bytes
  char type;      // C, N, F, D, L are written; other types keep their bytes
  std::uint8_t reserved[4];
  std::uint8_t length;
  std::uint8_t decimals;
};
static_assert(sizeof(FieldDescriptor) == 18);

// A descriptor for CreateTable: the name (up to 11 bytes are kept, so that
// CreateTable can refuse one over 10), type, length and decimals.
KALVENT_API FieldDescriptor MakeField(std::string_view name, char type, std::uint8_t length,
                                      std::uint8_t decimals = 0);

using TableHeaders = std::vector<TableHeader>;
using TableDescriptors = std::vector<std::vector<FieldDescriptor>>;

// Reads the header and the descriptors of the file into the slot. A header
// length below 64 gives no fields; bytes the file does not have read as 0.
// A record length below 1 or a header length below 33 is "Table layout not
// understood", the arrays left as they were.
KALVENT_API void LoadTableLayout(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                                 TableDescriptors& descriptors);

// Writes the new count (and, when stamp is 1, today's date) into the file's
// header, and the file's header into the slot. 1 when the file's length did
// not fit the header before the update, else 0. A negative count is
// "Illegal function call", one past the file's whole records "Bad record
// number".
[[nodiscard]] KALVENT_API std::int16_t UpdateTableHeader(float count, float stamp,
                                                         platform::ByteFile& file,
                                                         std::int16_t slot, TableHeaders& headers);

// 0 when the fields were read (shorter or empty past the end of the file);
// 1 when nothing was read: a record number that gives no whole byte
// position, or a table whose record length is 0.
[[nodiscard]] KALVENT_API std::int16_t ReadRecord(float record, platform::ByteFile& file,
                                                  std::int16_t slot, const TableHeaders& headers,
                                                  const TableDescriptors& descriptors,
                                                  std::vector<std::string>& values);

// Writes the field texts of one record. Numeric fields ("N"): a text as
// long as the field is written as it stands, an all-blank one stays blank,
// a shorter number with exactly the field's decimals is right-aligned as it
// stands; any other text is written from its value in double precision with
// the field's decimals, or with fewer where that makes it fit, and a value
// whose whole part does not fit ends with "Overflow", nothing written. A
// text as long as a numeric (N, F) field stands as it is only when it is the
// field's bytes or reads whole as a number. Dates (D) take eight digits of a
// Gregorian day or blanks, logicals (L) one of TFYN? in either case or a
// blank; others are "Type mismatch". A new
// record (where the end mark or the end of the file is) gets a blank
// deletion flag, and the end mark after it unless counted records follow.
// The header is not changed. 2 when the record's position was not a whole
// byte position (the record is written all the same), else 0.
KALVENT_API std::int16_t WriteRecord(float record, platform::ByteFile& file, std::int16_t slot,
                                     const TableHeaders& headers,
                                     const TableDescriptors& descriptors,
                                     const std::vector<std::string>& values);

// Moves the later records back over the record, each with its own deletion
// flag, puts the end mark after the new last record, and lowers the count
// with today's date. The file keeps its length. 1 when the record number
// exceeds the count but not the file's records (nothing changed), else 0;
// past the file's records "Bad record number".
[[nodiscard]] KALVENT_API std::int16_t RemoveRecord(float record, platform::ByteFile& file,
                                                    std::int16_t slot, TableHeaders& headers);

// The first record from start on whose field holds the text (bytes compared
// exactly), deleted records included; 0 when none does. Record numbers are
// single-precision numbers, exact for every record up to 16,777,216 (2^24);
// past it only the numbers a single holds are, and finding any other record
// ends with the fatal error "Record number past 16,777,216 that a
// single-precision number cannot hold" rather than return its neighbour.
KALVENT_API float FindRecord(platform::ByteFile& file, std::int16_t slot, std::string_view text,
                             std::int16_t field, const TableHeaders& headers,
                             const TableDescriptors& descriptors, std::int16_t start);

// A new dBASE III table (version 3, today's date, no records): the fields
// from index 1, then the 0x0D terminator and the end mark. "File already
// exists" for a name that is taken; "Illegal function call" for no fields or
// a bad descriptor (a name empty or over 10 characters, a type other than C,
// N, D, L or F, length 0, a C field over 254 or an N or F field over 20
// bytes, decimals not below the length).
KALVENT_API void CreateTable(std::string_view dos_name, const std::vector<FieldDescriptor>& fields);

// The first fault of the table under the name against every rule the
// routines rely on ("flags: record 7 has the flag 0x00"); empty when it has
// none. The layout, the count against the file's length, the end mark where
// one stands (many tables have none), the deletion flags, and each memo
// pointer inside its memo file. "File not found" when there is no table.
KALVENT_API std::string CheckTable(std::string_view dos_name);

// How a program opens or makes a table. `encoding` is the code page of its
// text, as iconv names it or a .cpg file writes it ("CP866", "1251",
// "UTF-8"); empty: as the table states, by a .cpg file beside it or its
// language driver byte.
struct KALVENT_API TableOptions {
  std::string encoding;
};

// CreateTable with memo fields (M, 10 bytes: the table is made with its
// .DBT) and the encoding written: the language driver byte of a DOS or
// Windows code page that has one, else (UTF-8 among them) a .cpg file.
KALVENT_API void CreateTable(std::string_view dos_name, const std::vector<FieldDescriptor>& fields,
                             const TableOptions& options);

// Under the exclusive lock: finds the N records the file holds before its
// end mark, counted or not, writes record N + 1 (blank flag, the fields as
// WriteRecord writes them, no value in the types it does not write, the end
// mark after it), then the count N + 1 with today's date. The caller's
// header becomes the file's. The new record's number.
KALVENT_API float AppendRecord(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                               const TableDescriptors& descriptors,
                               const std::vector<std::string>& values);

// The caller's exclusive lock for a sequence of calls (a shared one on a
// file opened for reading only). UnlockTable puts the writes held since
// LockTable in the file and releases the lock; a failure to write them ends
// with its fatal error there.
KALVENT_API void LockTable(platform::ByteFile& file);
KALVENT_API void UnlockTable(platform::ByteFile& file);

// What every change of a table is whole against, for the whole process:
// kKilled (the default) a killed process; kPowerLoss a power loss as well,
// at the cost of syncing the journal, its folder and the table at each
// change, as a rollback-journal database does in its full mode.
enum class TableDurability { kKilled, kPowerLoss };
KALVENT_API void SetTableDurability(TableDurability durability);

namespace dbase {
struct DoorLayout;
}

// One record as the record door reads it: its deletion flag and its fields'
// texts, memos read whole. It stays as it was read, whatever happens to the
// table after.
class KALVENT_API Record {
 public:
  Record() = default;
  // Counted from 1.
  std::int64_t number() const { return number_; }
  bool deleted() const;
  // In UTF-8 when the table has an encoding, else its bytes as they stand;
  // a C field without its trailing blanks, a number without its blanks, a
  // memo field's whole text. "Illegal function call" for a name or index
  // the table does not have; "File not found" (naming the memo file) for a
  // memo whose file is missing.
  std::string text(std::string_view field_name) const;  // the first field of the name
  std::string text(std::size_t field) const;            // from 0
  // The record's bytes from its deletion flag.
  std::string_view bytes() const { return bytes_; }

 private:
  friend class Table;
  friend class RecordRange;
  std::shared_ptr<const dbase::DoorLayout> layout_;
  std::string bytes_;
  // Memo texts by field index, as their file holds them; none without memo fields.
  std::vector<std::string> memos_;
  bool memo_file_missing_ = false;
  std::int64_t number_ = 0;
};

class Table;

// Every record of a table in order, each block of records read under one
// shared lock (none under the caller's lock); records appended while the
// loop runs are read too.
//
//   for (const Record& r : table.records()) if (!r.deleted()) use(r.text("NAME"));
class KALVENT_API RecordRange {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;
    iterator() = default;
    const Record& operator*() const { return range_->current_; }
    const Record* operator->() const { return &range_->current_; }
    iterator& operator++() {
      range_->advance();
      return *this;
    }
    void operator++(int) { range_->advance(); }
    bool operator==(std::default_sentinel_t) const { return range_->done_; }

   private:
    friend class RecordRange;
    explicit iterator(RecordRange* range) : range_(range) {}
    RecordRange* range_ = nullptr;
  };

  explicit RecordRange(Table& table) : table_(&table) {}
  RecordRange(const RecordRange&) = delete;
  RecordRange& operator=(const RecordRange&) = delete;
  iterator begin();
  std::default_sentinel_t end() const { return {}; }

 private:
  void advance();
  void read_block();

  Table* table_;
  Record current_;
  std::string block_;
  std::vector<std::vector<std::string>> block_memos_;
  std::size_t in_block_ = 0;
  std::size_t block_records_ = 0;
  std::int64_t next_ = 1;  // the record the next block starts at
  bool started_ = false;
  bool done_ = false;
};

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

class KALVENT_API Table {
 public:
  // An existing table ("File not found" when there is none), its layout loaded.
  explicit Table(std::string_view dos_name,
                 platform::ByteFile::Access access = platform::ByteFile::Access::kReadWrite);
  // The same with the program's options: "Illegal function call" for an
  // encoding iconv does not know.
  Table(std::string_view dos_name, platform::ByteFile::Access access, const TableOptions& options);
  // A new table made by CreateTable, then opened.
  static Table Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields);
  static Table Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields,
                      const TableOptions& options);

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
  [[nodiscard]] bool remove(std::int64_t record);
  // The first record from start whose field holds the text; 0 when none.
  std::int64_t find(std::string_view text, int field, std::int64_t start = 1);
  // Writes the count and today's date; true when the file's length had not
  // matched the count.
  [[nodiscard]] bool update_header();
  // The header and fields as the file holds them now.
  void reload();

  // The caller's lock for a sequence of calls (LockTable, UnlockTable).
  void lock();
  void unlock();
  // Held writes reach the file; a failure is reported here.
  void close() { file_.close(); }

  platform::ByteFile& file() { return file_; }

  // The record door: fields by name or from 0, text in UTF-8 through the
  // table's encoding, memos read and written, the deletion flag.

  // The iconv name of the encoding in use ("CP866", "UTF-8"); empty when
  // none is stated or given. A code page iconv does not know (Kamenicky,
  // Mazovia) is named and its bytes read as they stand.
  std::string encoding() const;
  // Where the encoding came from: "the program", ".cpg file",
  // "language driver byte" or "none stated".
  std::string encoding_source() const;
  // The memo file the table's memo fields point into; empty when it has none.
  std::string memo_file_name() const;
  // From 0.
  std::vector<std::string> field_names() const;

  // Record from 1; past the table's records "Bad record number".
  Record get(std::int64_t record);
  // UTF-8 in, the table's encoding written; a character the encoding cannot
  // hold is "Type mismatch" and nothing is written. Numbers, dates and
  // logicals as WriteRecord takes them; a memo is appended to the memo file
  // and the table points at it, both whole or neither after a kill.
  void set(std::int64_t record, std::string_view field_name, std::string_view value);
  // A new record: field name and value pairs, the fields not named left
  // blank. The new record's number.
  std::int64_t add(const std::vector<std::pair<std::string, std::string>>& values);
  void mark_deleted(std::int64_t record, bool deleted);
  // Removes the records marked deleted, the later ones moved up in order,
  // and compacts the memo file: the memos of the records kept move to its
  // front. The table ends at its end mark after the last record kept and
  // the memo file at its next free block, so the bytes only removed records
  // used are gone. One change of both files.
  void pack();
  RecordRange records() { return RecordRange(*this); }

 private:
  friend class RecordRange;
  static constexpr std::int16_t kSlot = 1;
  void work_out_offsets();
  void require_values(const std::vector<std::string>& values) const;
  void work_out_door();
  // The memo file, opened when there is one; null when it is missing.
  platform::ByteFile* memo_file();
  // The same, a dBASE III memo file made when there is none.
  platform::ByteFile* memo_for_writing();
  // A record's memo texts put into the record, read under the caller's access.
  void read_memos(Record& record);
  // The field's bytes for the text, memos appended to `memo`.
  void put_value(std::string& record_bytes, std::size_t field, std::string_view value, bool held,
                 platform::ByteFile* memo);

  platform::ByteFile file_;
  TableHeaders headers_;
  TableDescriptors descriptors_;
  std::vector<std::size_t> offsets_;
  std::int64_t count_ = 0;
  TableOptions options_;
  std::shared_ptr<const dbase::DoorLayout> door_;
  std::unique_ptr<platform::ByteFile> memo_;
};

}  // namespace kalvent::toolkit
