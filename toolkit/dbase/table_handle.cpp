/*
 * Wraps the slot-based table routines in an object that keeps one open file with its header and
 * descriptors, all under the single slot kSlot. Opening loads the layout, and the field offsets
 * are worked out from it. Later calls hand the same arrays to the routines, so appending, removing
 * or updating the header also refreshes the copy kept here.
 */
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {

namespace {

platform::ByteFile open_existing(std::string_view dos_name, platform::ByteFile::Access access) {
  // Opening for writing would make a missing file.
  if (!platform::file_exists(dos_name))
    platform::fail(platform::ErrorCode::kFileNotFound, dos_name);
  return platform::ByteFile(dos_name, access);
}

}  // namespace

Table::Table(std::string_view dos_name, platform::ByteFile::Access access)
    : file_(open_existing(dos_name, access)) {
  reload();
}

Table Table::Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields) {
  CreateTable(dos_name, fields);
  return Table(dos_name);
}

// The offsets derive from the descriptors, so they are worked out again after each load.
void Table::reload() {
  LoadTableLayout(file_, kSlot, headers_, descriptors_);
  work_out_offsets();
}

// Offsets count from the record's start, where byte 0 is the deletion flag. Lengths 8, 5 and 4
// give offsets 1, 9 and 14; entry 0 stays unused.
void Table::work_out_offsets() {
  offsets_.assign(fields().size(), 0);
  std::size_t offset = 1;
  for (std::size_t i = 1; i < fields().size(); ++i) {
    offsets_[i] = offset;
    offset += fields()[i].length;
  }
}

// Fields count from 1, which leaves 0 to mean not found. Of two fields with the same name, the
// first wins.
int Table::field_index(std::string_view field_name) const {
  for (int i = 1; i <= field_count(); ++i) {
    const FieldDescriptor& field = fields()[static_cast<std::size_t>(i)];
    const std::string name = TextBeforeNul(std::string_view(field.name, sizeof field.name));
    if (platform::equal_ignoring_case(name, field_name)) return i;
  }
  return 0;
}

std::vector<std::string> Table::read(std::int32_t record) {
  std::vector<std::string> values;
  ReadRecord(static_cast<float>(record), file_, kSlot, headers_, descriptors_, values);
  // When ReadRecord reads nothing, this still gives the caller one empty text per field.
  values.resize(fields().size());
  return values;
}

void Table::write(std::int32_t record, const std::vector<std::string>& values) {
  WriteRecord(static_cast<float>(record), file_, kSlot, headers_, descriptors_, values);
}

std::int32_t Table::append(const std::vector<std::string>& values) {
  return static_cast<std::int32_t>(AppendRecord(file_, kSlot, headers_, descriptors_, values));
}

// False means the number exceeds the count and nothing changed. After a removal, each later
// record's number is one lower.
bool Table::remove(std::int32_t record) {
  return RemoveRecord(static_cast<float>(record), file_, kSlot, headers_) == 0;
}

std::int32_t Table::find(std::string_view text, int field, std::int32_t start) {
  return static_cast<std::int32_t>(FindRecord(file_, kSlot, text, static_cast<std::int16_t>(field),
                                              headers_, descriptors_,
                                              static_cast<std::int16_t>(start)));
}

bool Table::update_header() {
  return UpdateTableHeader(static_cast<float>(count()), 1, file_, kSlot, headers_) == 1;
}

}  // namespace kalvent::toolkit
