// Loading a table's layout, reading records, removing them, updating the
// header and the caller's lock. Writing is in write_record.cpp, searching in
// find_record.cpp, making a table in create_table.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "toolkit/dbase/layout.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

using dbase::FilePosition;
using dbase::TableAccess;
using dbase::TableLayout;
using Lock = platform::ByteFile::Lock;

// The lock and the rollback of an unfinished change come before the first read, so header and
// descriptors are decoded from settled bytes under one shared lock. Descriptors the slot held
// before are replaced whole.
void LoadTableLayout(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                     TableDescriptors& descriptors) {
  TableHeader& header = dbase::HeaderSlot(slot, headers, file.name());
  const TableAccess access(file, Lock::kShared, TableAccess::Recovery::kFirst);
  header = dbase::DecodeHeader(file.read(1, dbase::kHeaderBytes));
  const auto index = static_cast<std::size_t>(slot);
  if (descriptors.size() <= index) descriptors.resize(index + 1);
  // One 32-byte block for the header, one for each possible field, and one byte for the 0x0D. A
  // header length of 97 gives 97 / 32 - 1 = 2 fields and 32 * 3 + 1 = 97 bytes.
  const auto list_length = static_cast<std::size_t>(32 * (dbase::FieldCount(header) + 1) + 1);
  descriptors[index] = dbase::DecodeFieldList(header, file.read(1, list_length));
}

// The exclusive lock is taken before the layout check, so the layout cannot change between check
// and write. If the check fails, the change is abandoned on the way out.
std::int16_t UpdateTableHeader(float count, float stamp, platform::ByteFile& file,
                               std::int16_t slot, TableHeaders& headers) {
  TableHeader& header = dbase::HeaderSlot(slot, headers, file.name());
  dbase::TableChange change(file);
  dbase::RequireWritableFile(file, header);
  const std::int16_t result = dbase::WriteHeader(round_to_whole(count), stamp == 1, file, header);
  change.commit();
  return result;
}

std::int16_t ReadRecord(float record, platform::ByteFile& file, std::int16_t slot,
                        const TableHeaders& headers, const TableDescriptors& descriptors,
                        std::vector<std::string>& values) {
  dbase::RequireRecordNumber(record, file.name());
  const TableLayout layout = dbase::LayoutOf(slot, headers, descriptors, file.name());
  // With a header of 97 bytes and records of 21, record 3 has its first field byte at 2 * 21 + 97
  // + 2 = 141, counted from 1; its deletion flag is at 140.
  const double first = dbase::FieldPosition(record, layout.header);
  if (!dbase::IsWhole(first) || layout.header.record_length <= 0) return 1;
  std::int64_t position = FilePosition(first, file.name());
  const auto count = static_cast<std::size_t>(layout.field_count);
  // The list only grows: index 0 and entries above the field count keep what the caller had there.
  if (values.size() < count + 1) values.resize(count + 1);
  // The fields follow one another: one read takes them all, and no read
  // reaches past the record.
  const std::size_t total = layout.readable_length();
  // Left unfilled, so only the first got bytes may be used below.
  std::array<char, 4096> small;
  std::string large;
  std::span<char> bytes(small.data(), total);
  if (total > small.size()) {
    large.resize(total);
    bytes = std::span<char>(large.data(), total);
  }
  const TableAccess access(file, Lock::kShared);
  const std::size_t got =
      access.own_lock() ? file.read_past_cache(position, bytes) : file.read_into(position, bytes);
  std::size_t offset = 0;
  for (int i = 1; i <= layout.field_count; ++i) {
    const std::size_t length = layout.field(i).length;
    // Holding from at got keeps the unsigned subtraction below from wrapping. If 10 bytes arrive
    // for fields of 8, 5 and 4, the values get 8, 2 and 0 bytes.
    const std::size_t from = std::min(offset, got);
    std::string& value = values[static_cast<std::size_t>(i)];
    value.resize(std::min(length, got - from));
    std::memcpy(value.data(), bytes.data() + from, value.size());
    offset += length;
  }
  return 0;
}

// The count comes from the caller's header, and a number above it returns before any lock is
// taken. With a header of 97, records of 21 and a count of 5, removing record 2 copies offsets 139
// to 201 down to 118 and puts the end mark at 181.
std::int16_t RemoveRecord(float record, platform::ByteFile& file, std::int16_t slot,
                          TableHeaders& headers) {
  dbase::RequireRecordNumber(record, file.name());
  TableHeader& header = dbase::HeaderSlot(slot, headers, file.name());
  const std::int64_t count = header.record_count;
  if (record > count) return 1;
  dbase::TableChange change(file);
  dbase::RequireWritableFile(file, header);
  // Whole records move, so only a whole record can be removed.
  const std::int64_t removed = round_to_whole(record);
  const std::int64_t length = header.record_length;
  const std::int64_t start = header.header_length;
  const std::int64_t file_length = file.length();
  // Offsets from 0: record r's deletion flag is at start + (r - 1) * length.
  const std::int64_t to = start + (removed - 1) * length;
  const std::int64_t from = to + length;
  // A count larger than the file really holds must not carry the copy past its end.
  const std::int64_t end = std::min(start + count * length, file_length);
  if (to < 0) platform::fail(platform::ErrorCode::kBadRecordNumber, file.name());
  // Whole records a piece, so that no piece ends inside a record.
  const auto per_piece = static_cast<std::size_t>(std::max<std::int64_t>(1, (256 * 1024) / length));
  std::vector<char> buffer(per_piece * static_cast<std::size_t>(length));
  // Going upwards, each write ends below the next read, so no byte is overwritten before it has
  // been copied. Removing the last record skips the loop.
  for (std::int64_t offset = from; offset < end;) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(end - offset, static_cast<std::int64_t>(buffer.size())));
    const std::size_t got = file.read_into(offset + 1, std::span<char>(buffer.data(), wanted));
    if (got == 0) break;
    file.write(offset - length + 1, std::string_view(buffer.data(), got));
    offset += static_cast<std::int64_t>(got);
  }
  // Readers that stop at the end mark would see the old last record twice.
  const std::int64_t mark = start + (count - 1) * length;
  if (mark < file_length) file.write(mark + 1, std::string_view(&dbase::kEndMark, 1));
  dbase::WriteHeader(static_cast<std::int32_t>(count - 1), true, file, header);
  change.commit();
  return 0;
}

// Routines called until UnlockTable find this lock, take none of their own and read through the
// cache. The journal is recovered under the lock and before writes are held, so an earlier
// unfinished change is settled before new ones gather.
void LockTable(platform::ByteFile& file) {
  file.forget_cached_bytes();
  file.lock(file.read_only() ? Lock::kShared : Lock::kExclusive);
  file.recover_journal();
  if (!file.read_only()) file.hold_writes();
}

void UnlockTable(platform::ByteFile& file) { file.lock(Lock::kNone); }

}  // namespace kalvent::toolkit
