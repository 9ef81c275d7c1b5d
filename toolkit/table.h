// A dBASE table held open by a program: the file, its header and fields,
// and where each field lies in a record, over the routines of
// dbase_table.h. Closed when the handle goes; failures are fatal errors, as
// the routines report them.
//
//   auto table = kalvent::toolkit::Table::Create("PEOPLE.DBF", fields);
//   table.append({"", "Alice", "12"});
//   std::int32_t found = table.find("Alice", 1);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"
#include "toolkit/dbase_table.h"

namespace kalvent::toolkit {

class Table {
 public:
  // An existing table ("File not found" when there is none), its layout loaded.
  explicit Table(std::string_view dos_name,
                 platform::ByteFile::Access access = platform::ByteFile::Access::kReadWrite);
  // A new table made by CreateTable, then opened.
  static Table Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields);

  const std::string& name() const { return file_.name(); }
  const TableHeader& header() const { return headers_[kSlot]; }
  // The count as last loaded, appended or removed; reload() reads it afresh.
  std::int32_t count() const { return header().record_count; }
  // From index 1; [0] unused.
  const std::vector<FieldDescriptor>& fields() const { return descriptors_[kSlot]; }
  int field_count() const { return static_cast<int>(fields().size()) - 1; }
  // Field i's first byte counted from the record's deletion flag (at 0).
  std::size_t field_offset(int field) const { return offsets_.at(static_cast<std::size_t>(field)); }
  // The field whose name is the text (letter case ignored); 0 when none is.
  int field_index(std::string_view field_name) const;

  // Values from index 1, each as long as its field.
  std::vector<std::string> read(std::int32_t record);
  void write(std::int32_t record, const std::vector<std::string>& values);
  // The new record's number.
  std::int32_t append(const std::vector<std::string>& values);
  // False when the record is past the count.
  bool remove(std::int32_t record);
  // The first record from start whose field holds the text; 0 when none.
  std::int32_t find(std::string_view text, int field, std::int32_t start = 1);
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

  platform::ByteFile file_;
  TableHeaders headers_;
  TableDescriptors descriptors_;
  std::vector<std::size_t> offsets_;
};

}  // namespace kalvent::toolkit
