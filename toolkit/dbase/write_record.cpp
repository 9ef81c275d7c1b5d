// WriteRecord and AppendRecord: one record's field texts written in place or
// after the last record.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "toolkit/dbase/field_text.h"
#include "toolkit/dbase/layout.h"
#include "toolkit/dbase/numbered.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

// A record's bytes: its flag, its fields and room for an end mark, on the
// stack for the records most tables have. The layout is a writable one, its
// fields filling the record.
class RecordBytes {
 public:
  explicit RecordBytes(const dbase::TableLayout& layout)
      : size_(static_cast<std::size_t>(layout.header.record_length)) {
    if (size_ + 1 > small_.size()) large_.resize(size_ + 1);
  }
  RecordBytes(const RecordBytes&) = delete;
  RecordBytes& operator=(const RecordBytes&) = delete;

  // The record as the file holds it from its flag's position; the bytes read.
  std::size_t load(platform::ByteFile& file, const dbase::TableAccess& access,
                   std::int64_t position) {
    const std::size_t got = dbase::ReadInto(file, access, position, {data(), size_});
    std::fill(data() + got, data() + size_, ' ');
    return got;
  }

  // The values put over the record's bytes (`held`), or over a new record's.
  void put(const dbase::TableLayout& layout, const std::vector<std::string>& values, bool held,
           std::string_view file_name) {
    char* const bytes = data();
    if (!held) bytes[0] = dbase::kBlankFlag;
    std::size_t at = 1;
    for (int i = 1; i <= layout.field_count; ++i) {
      const auto index = static_cast<std::size_t>(i);
      const dbase::Field field = layout.field(i);
      const std::span<char> out(bytes + at, field.length);
      if (!held) dbase::PutNoValue(out, field);
      dbase::PutFieldText(out, field, index < values.size() ? &values[index] : nullptr, held,
                          file_name);
      at += field.length;
    }
  }

  void add_end_mark() { data()[size_++] = dbase::kEndMark; }
  char flag() const { return data()[0]; }
  std::string_view with_flag() const { return {data(), size_}; }
  std::string_view fields() const { return with_flag().substr(1); }

 private:
  char* data() { return large_.empty() ? small_.data() : large_.data(); }
  const char* data() const { return large_.empty() ? small_.data() : large_.data(); }

  std::array<char, 512> small_;
  std::string large_;
  std::size_t size_;
};

}  // namespace

std::int16_t WriteRecord(float record, platform::ByteFile& file, std::int16_t slot,
                         const TableHeaders& headers, const TableDescriptors& descriptors,
                         const std::vector<std::string>& values) {
  return dbase::Write(record, file, slot, headers, descriptors, values);
}

float AppendRecord(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                   const TableDescriptors& descriptors, const std::vector<std::string>& values) {
  return static_cast<float>(dbase::Append(file, slot, headers, descriptors, values));
}

namespace dbase {

std::int16_t Write(double record, platform::ByteFile& file, std::int16_t slot,
                   const TableHeaders& headers, const TableDescriptors& descriptors,
                   const std::vector<std::string>& values) {
  RequireRecordNumber(record, file.name());
  const TableLayout layout = LayoutOf(slot, headers, descriptors, file.name());
  const double first = FieldPosition(record, layout.header);
  const std::int16_t result = IsWhole(first) ? 0 : 2;
  TableChange change(file);
  const TableAccess& access = change.access();
  RequireWritable(layout, file.name());
  RequireRecordInFile(record, file, layout.header);
  const std::int64_t position = FilePosition(first, file.name());
  // One read: the flag tells a new record (where the end mark or the end of
  // the file is), and the fields' bytes are what a value may keep.
  RecordBytes bytes(layout);
  const std::size_t got = bytes.load(file, access, position - 1);
  const bool in_place = result != 0 || (got > 0 && bytes.flag() != kEndMark);
  bytes.put(layout, values, in_place, file.name());
  if (in_place) {
    file.write(position, bytes.fields());
    change.commit();
    return result;
  }
  // Readers stop at the end mark: it comes after the new record, unless
  // records that the file counts follow (another writer's), whose flag it
  // would take.
  const TableHeader stored = ReadHeader(file, access);
  const bool nothing_follows =
      file.length() <= position - 1 + static_cast<std::int64_t>(layout.header.record_length);
  if (nothing_follows || static_cast<double>(StoredCount(stored)) <= std::nearbyint(record)) {
    bytes.add_end_mark();
  }
  file.write(position - 1, bytes.with_flag());
  change.commit();
  return result;
}

std::int64_t Append(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                    const TableDescriptors& descriptors, const std::vector<std::string>& values) {
  TableHeader& header = HeaderSlot(slot, headers, file.name());
  const TableLayout layout = LayoutOf(slot, headers, descriptors, file.name());
  TableChange change(file);
  const TableAccess& access = change.access();
  RequireWritable(layout, file.name());
  TableHeader stored = ReadHeader(file, access);
  // The caller's layout must be the file's, or the record lands elsewhere.
  if (stored.header_length != layout.header.header_length ||
      stored.record_length != layout.header.record_length) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, file.name());
  }
  RecordBytes bytes(layout);
  bytes.put(layout, values, false, file.name());
  bytes.add_end_mark();
  // After every record another reader shows, counted or not.
  const std::int64_t before = RecordsBeforeEndMark(file, access, stored);
  if (before >= std::int64_t{UINT32_MAX}) FailRecordNumber(file.name());
  file.write(stored.header_length + before * stored.record_length + 1, bytes.with_flag());
  StoreHeader(before + 1, true, file, stored);
  change.commit();
  header = stored;
  return before + 1;
}

}  // namespace dbase

}  // namespace kalvent::toolkit
