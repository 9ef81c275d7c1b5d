/*
 * Opens an existing table and turns the handle's calls into calls of the dbase functions, with
 * kSlot as its one slot in headers_ and descriptors_. reload() sets up the state in a fixed order:
 * the layout is loaded first, the offsets and the count follow from it, and the door layout comes
 * last because it uses the offsets. Field numbers and value vectors count from 1, with [0] unused.
 * Appending, removing and updating the header also renew count_.
 */
#include "toolkit/dbase/layout.h"
#include "toolkit/dbase/numbered.h"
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

Table::Table(std::string_view dos_name, platform::ByteFile::Access access,
             const TableOptions& options)
    : file_(open_existing(dos_name, access)), options_(options) {
  reload();
}

Table Table::Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields) {
  CreateTable(dos_name, fields);
  return Table(dos_name);
}

void Table::reload() {
  LoadTableLayout(file_, kSlot, headers_, descriptors_);
  work_out_offsets();
  count_ = dbase::RecordsToWorkOn(file_, header());
  work_out_door();
}

// Offsets count from the deletion flag at 0, so the first field is at 1. Fields of 10, 8 and 5
// bytes get 1, 11 and 19.
void Table::work_out_offsets() {
  offsets_.assign(fields().size(), 0);
  std::size_t offset = 1;
  for (std::size_t i = 1; i < fields().size(); ++i) {
    offsets_[i] = offset;
    offset += fields()[i].length;
  }
}

// Returns 0 for an unknown name, which no field has as its number; DoorLayout::index_of counts
// from 0 and fails instead.
int Table::field_index(std::string_view field_name) const {
  for (int i = 1; i <= field_count(); ++i) {
    const FieldDescriptor& field = fields()[static_cast<std::size_t>(i)];
    const std::string name = TextBeforeNul(std::string_view(field.name, sizeof field.name));
    if (platform::equal_ignoring_case(name, field_name)) return i;
  }
  return 0;
}

void Table::require_values(const std::vector<std::string>& values) const {
  // A vector without its unused [0] would put every value in the next field.
  if (values.size() != fields().size()) {
    platform::fail(platform::ErrorCode::kIllegalFunctionCall, name());
  }
}

std::vector<std::string> Table::read(std::int64_t record) {
  std::vector<std::string> values;
  dbase::Read(static_cast<double>(record), file_, kSlot, headers_, descriptors_, values);
  // When dbase::Read returns 1 the vector is still empty; this makes it one empty text for each
  // entry of fields().
  values.resize(fields().size());
  return values;
}

void Table::write(std::int64_t record, const std::vector<std::string>& values) {
  require_values(values);
  dbase::Write(static_cast<double>(record), file_, kSlot, headers_, descriptors_, values);
}

std::int64_t Table::append(const std::vector<std::string>& values) {
  require_values(values);
  const std::int64_t record = dbase::Append(file_, kSlot, headers_, descriptors_, values);
  count_ = record;
  return record;
}

bool Table::remove(std::int64_t record) {
  const bool removed = dbase::Remove(static_cast<double>(record), file_, kSlot, headers_) == 0;
  // Taken from the header even when nothing was removed, since dbase::Remove brings that up to
  // date in both cases.
  count_ = dbase::StoredCount(header());
  return removed;
}

std::int64_t Table::find(std::string_view text, int field, std::int64_t start) {
  // A field number no table has finds nothing, as FindRecord's 16 bits would not.
  if (field < 1 || field > field_count()) return 0;
  return dbase::Find(file_, kSlot, text, static_cast<std::int16_t>(field), headers_, descriptors_,
                     start);
}

// Writes the handle's own count_ to the file, then takes back the count that was stored.
bool Table::update_header() {
  const bool mismatched =
      dbase::UpdateHeader(static_cast<double>(count_), true, file_, kSlot, headers_) == 1;
  count_ = dbase::StoredCount(header());
  return mismatched;
}

}  // namespace kalvent::toolkit
