// Loading a table's layout, reading records, removing them, updating the
// header and the caller's lock. Writing is in write_record.cpp, searching in
// find_record.cpp, making a table in create_table.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "toolkit/dbase/layout.h"
#include "toolkit/dbase/numbered.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

using dbase::FilePosition;
using dbase::TableAccess;
using dbase::TableLayout;
using Lock = platform::ByteFile::Lock;

// The slot's header is replaced only after the stored one has passed its check. Header and field
// list are read under one lock, so they belong together.
void LoadTableLayout(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                     TableDescriptors& descriptors) {
  TableHeader& header = dbase::HeaderSlot(slot, headers, file.name());
  const TableAccess access(file, Lock::kShared, TableAccess::Recovery::kFirst);
  const TableHeader stored = dbase::DecodeHeader(file.read(1, dbase::kHeaderBytes));
  dbase::RequireRecordLayout(stored, file.name());
  header = stored;
  const auto index = static_cast<std::size_t>(slot);
  if (descriptors.size() <= index) descriptors.resize(index + 1);
  // 32 bytes of header, 32 for each field and one for the mark that ends the list: 5 fields make
  // 32 * 6 + 1 = 193 bytes.
  const auto list_length = static_cast<std::size_t>(32 * (dbase::FieldCount(header) + 1) + 1);
  descriptors[index] = dbase::DecodeFieldList(header, file.read(1, list_length));
}

std::int16_t UpdateTableHeader(float count, float stamp, platform::ByteFile& file,
                               std::int16_t slot, TableHeaders& headers) {
  return dbase::UpdateHeader(count, stamp == 1, file, slot, headers);
}

// A float holds whole numbers exactly only up to 16,777,216; Table calls dbase::Read with a double
// instead.
std::int16_t ReadRecord(float record, platform::ByteFile& file, std::int16_t slot,
                        const TableHeaders& headers, const TableDescriptors& descriptors,
                        std::vector<std::string>& values) {
  return dbase::Read(record, file, slot, headers, descriptors, values);
}

std::int16_t RemoveRecord(float record, platform::ByteFile& file, std::int16_t slot,
                          TableHeaders& headers) {
  return dbase::Remove(record, file, slot, headers);
}

// Bytes cached before the lock may be out of date, so they are dropped. The journal is recovered
// under the lock and before the caller reads anything. A read-only file gets a shared lock and
// holds no writes.
void LockTable(platform::ByteFile& file) {
  file.forget_cached_bytes();
  file.lock(file.read_only() ? Lock::kShared : Lock::kExclusive);
  file.recover_journal();
  if (!file.read_only()) file.hold_writes();
}

void UnlockTable(platform::ByteFile& file) { file.lock(Lock::kNone); }

}  // namespace kalvent::toolkit

namespace kalvent::toolkit::dbase {

// Works on the header as the file has it now, not on the caller's copy, which is replaced only
// after the commit; a failure before that leaves it as it was.
std::int16_t UpdateHeader(double count, bool stamp, platform::ByteFile& file, std::int16_t slot,
                          TableHeaders& headers) {
  TableHeader& header = HeaderSlot(slot, headers, file.name());
  const double whole = std::nearbyint(count);
  // Written as a negation so that NaN, which compares false with everything, fails too.
  if (!(whole >= 0)) platform::fail(platform::ErrorCode::kIllegalFunctionCall, file.name());
  TableChange change(file);
  TableHeader stored = ReadHeader(file, change.access());
  RequireWritableFile(file, stored);
  // A count past the file's records would make readers read past its end.
  if (whole > static_cast<double>(WholeRecords(file, stored))) FailRecordNumber(file.name());
  const std::int16_t result = WriteHeader(static_cast<std::int64_t>(whole), stamp, file, stored);
  change.commit();
  header = stored;
  return result;
}

// Returns 1, with values untouched, when the record has no whole position or the layout no record
// length. Otherwise the fields' raw bytes go to values[1] onward, blanks included; a longer vector
// keeps its further entries.
std::int16_t Read(double record, platform::ByteFile& file, std::int16_t slot,
                  const TableHeaders& headers, const TableDescriptors& descriptors,
                  std::vector<std::string>& values) {
  RequireRecordNumber(record, file.name());
  const TableLayout layout = LayoutOf(slot, headers, descriptors, file.name());
  const double first = FieldPosition(record, layout.header);
  if (!IsWhole(first) || layout.header.record_length <= 0) return 1;
  std::int64_t position = FilePosition(first, file.name());
  const auto count = static_cast<std::size_t>(layout.field_count);
  if (values.size() < count + 1) values.resize(count + 1);
  // The fields follow one another: one read takes them all, and no read
  // reaches past the record.
  const std::size_t total = layout.readable_length();
  std::array<char, 4096> small;
  std::string large;
  std::span<char> bytes(small.data(), total);
  // Up to 4096 bytes are read on the stack; a longer record moves the span to the heap before
  // anything is read.
  if (total > small.size()) {
    large.resize(total);
    bytes = std::span<char>(large.data(), total);
  }
  const TableAccess access(file, Lock::kShared);
  const std::size_t got = ReadInto(file, access, position, bytes);
  std::size_t offset = 0;
  for (int i = 1; i <= layout.field_count; ++i) {
    const std::size_t length = layout.field(i).length;
    // A file that ends inside the record gives shorter texts, not a failure. With fields of 10, 5
    // and 8 bytes and 12 bytes read, the values get 10, 2 and 0 bytes.
    const std::size_t from = std::min(offset, got);
    std::string& value = values[static_cast<std::size_t>(i)];
    value.resize(std::min(length, got - from));
    std::memcpy(value.data(), bytes.data() + from, value.size());
    offset += length;
  }
  return 0;
}

// Takes the record out by moving each later one up a place. Returns 1 and changes nothing in the
// file when the record is past the count but still among the file's whole records; the caller's
// header is brought up to date even then.
std::int16_t Remove(double record, platform::ByteFile& file, std::int16_t slot,
                    TableHeaders& headers) {
  RequireRecordNumber(record, file.name());
  TableHeader& header = HeaderSlot(slot, headers, file.name());
  TableChange change(file);
  TableHeader stored = ReadHeader(file, change.access());
  RequireWritableFile(file, stored);
  const std::int64_t whole = WholeRecords(file, stored);
  // The smaller of the two counts. If the header says 5 and the file holds 7 whole records,
  // removing record 6 returns 1 and removing record 8 fails.
  const std::int64_t count = std::min(StoredCount(stored), whole);
  // Whole records move, so only a whole record can be removed.
  if (std::nearbyint(record) > static_cast<double>(whole)) FailRecordNumber(file.name());
  if (record > static_cast<double>(count)) {
    header = stored;
    return 1;
  }
  const auto removed = static_cast<std::int64_t>(std::nearbyint(record));
  const std::int64_t length = stored.record_length;
  const std::int64_t start = stored.header_length;
  // Offsets from 0: record r's deletion flag is at start + (r - 1) * length.
  const std::int64_t to = start + (removed - 1) * length;
  // With a header of 97 bytes, records of 20 and 5 of them, removing record 2 gives to = 117, from
  // = 137 and end = 197: 60 bytes move down by 20, and the end mark goes to offset 177.
  const std::int64_t from = to + length;
  const std::int64_t end = start + count * length;
  // Whole records a piece, so that no piece ends inside a record.
  const auto per_piece = static_cast<std::size_t>(std::max<std::int64_t>(1, (256 * 1024) / length));
  std::vector<char> buffer(per_piece * static_cast<std::size_t>(length));
  // Front to back: each piece is written one record lower than it was read, so it covers only
  // bytes already read.
  for (std::int64_t offset = from; offset < end;) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(end - offset, static_cast<std::int64_t>(buffer.size())));
    const std::size_t got = file.read_into(offset + 1, std::span<char>(buffer.data(), wanted));
    // The file ended sooner than expected; without this the loop would never end.
    if (got == 0) break;
    file.write(offset - length + 1, std::string_view(buffer.data(), got));
    offset += static_cast<std::int64_t>(got);
  }
  // Readers that stop at the end mark would see the old last record twice.
  file.write(start + (count - 1) * length + 1, std::string_view(&kEndMark, 1));
  // The file keeps its length here; what lies after the end mark stays until Table::pack cuts it.
  StoreHeader(count - 1, true, file, stored);
  change.commit();
  header = stored;
  return 0;
}

}  // namespace kalvent::toolkit::dbase
