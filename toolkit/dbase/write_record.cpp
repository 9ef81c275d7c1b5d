// WriteRecord and AppendRecord: one record's field texts written in place or
// after the last record.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "toolkit/dbase/field_text.h"
#include "toolkit/dbase/layout.h"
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
  RecordBytes(const dbase::TableLayout& layout, const std::vector<std::string>& values,
              std::string_view file_name)
      : size_(static_cast<std::size_t>(layout.header.record_length)) {
    if (size_ + 1 > small_.size()) large_.resize(size_ + 1);
    char* const bytes = data();
    std::fill_n(bytes, size_, ' ');
    bytes[0] = dbase::kBlankFlag;
    std::size_t at = 1;
    for (int i = 1; i <= layout.field_count; ++i) {
      const auto index = static_cast<std::size_t>(i);
      const dbase::Field field = layout.field(i);
      dbase::PutFieldText(std::span<char>(bytes + at, field.length), field,
                          index < values.size() ? values[index] : std::string_view(), file_name);
      at += field.length;
    }
  }
  RecordBytes(const RecordBytes&) = delete;
  RecordBytes& operator=(const RecordBytes&) = delete;

  void add_end_mark() { data()[size_++] = dbase::kEndMark; }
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
  dbase::RequireRecordNumber(record, file.name());
  const dbase::TableLayout layout = dbase::LayoutOf(slot, headers, descriptors, file.name());
  const double first = dbase::FieldPosition(record, layout.header);
  const std::int16_t result = dbase::IsWhole(first) ? 0 : 2;
  dbase::TableChange change(file);
  const dbase::TableAccess& access = change.access();
  dbase::RequireWritable(layout, file.name());
  RecordBytes bytes(layout, values, file.name());
  dbase::RequireRecordInFile(record, file, layout.header);
  const std::int64_t position = dbase::FilePosition(first, file.name());
  // A new record starts where the end mark or the end of the file is.
  const std::string flag =
      result == 0 ? dbase::ReadBytes(file, access, position - 1, 1) : std::string(1, ' ');
  if (flag.size() == 1 && flag[0] != dbase::kEndMark) {
    file.write(position, bytes.fields());
    change.commit();
    return result;
  }
  // Readers stop at the end mark: it comes after the new record, unless
  // records that the file counts follow (another writer's), whose flag it
  // would take.
  const TableHeader stored = dbase::ReadHeader(file, access);
  const bool nothing_follows =
      file.length() <= position - 1 + static_cast<std::int64_t>(layout.header.record_length);
  if (nothing_follows || stored.record_count <= round_to_whole(record)) bytes.add_end_mark();
  file.write(position - 1, bytes.with_flag());
  change.commit();
  return result;
}

float AppendRecord(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                   const TableDescriptors& descriptors, const std::vector<std::string>& values) {
  TableHeader& header = dbase::HeaderSlot(slot, headers, file.name());
  const dbase::TableLayout layout = dbase::LayoutOf(slot, headers, descriptors, file.name());
  dbase::TableChange change(file);
  const dbase::TableAccess& access = change.access();
  dbase::RequireWritable(layout, file.name());
  TableHeader stored = dbase::ReadHeader(file, access);
  // The caller's layout must be the file's, or the record lands elsewhere.
  if (stored.header_length != layout.header.header_length ||
      stored.record_length != layout.header.record_length) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, file.name());
  }
  const std::int64_t count = stored.record_count;
  if (count < 0 || count == INT32_MAX) dbase::FailRecordNumber(file.name());
  dbase::RequireWholeRecords(file, access, stored, count);
  RecordBytes bytes(layout, values, file.name());
  bytes.add_end_mark();
  file.write(stored.header_length + count * stored.record_length + 1, bytes.with_flag());
  dbase::StoreHeader(static_cast<std::int32_t>(count + 1), true, file, stored);
  change.commit();
  header = stored;
  return static_cast<float>(count + 1);
}

}  // namespace kalvent::toolkit
