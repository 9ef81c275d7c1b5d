// FindRecord: a search for a text in one field of every record from a start.
#include <string.h>

#include <algorithm>
#include <span>

#include "toolkit/dbase/layout.h"
#include "toolkit/dbase/numbered.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

// Where the search stands: records each `length` bytes from `start`, the
// field at `offset` within them and inside the record.
struct Search {
  std::int64_t start = 0;
  std::int64_t length = 0;
  dbase::Field field;
  std::int64_t offset = 0;  // of the field, from the record's first field byte
  std::string_view text;
};

// Whole records at a time: the text is looked for across each chunk, and a
// hit counts when it lies inside the field of its record.
std::int64_t search_by_chunks(platform::ByteFile& file, const Search& search, std::int64_t first,
                              std::int64_t last) {
  const auto record_length = static_cast<std::size_t>(search.length);
  const std::size_t per_chunk = std::max<std::size_t>(1, (1 << 20) / record_length);
  std::vector<char> buffer(per_chunk * record_length);
  const auto field_offset = static_cast<std::size_t>(1 + search.offset);
  const std::size_t field_length = search.field.length;
  for (std::int64_t record = first; record <= last;) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(last - record + 1, static_cast<std::int64_t>(per_chunk)));
    const std::size_t got = file.read_into(search.start + (record - 1) * search.length + 1,
                                           std::span<char>(buffer.data(), count * record_length));
    const char* data = buffer.data();
    for (std::size_t cursor = field_offset; cursor < got;) {
      const void* hit =
          ::memmem(data + cursor, got - cursor, search.text.data(), search.text.size());
      if (hit == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      const std::size_t index = (at - field_offset) / record_length;
      const std::size_t field_start = index * record_length + field_offset;
      if (at + search.text.size() <= field_start + field_length &&
          at < field_start + field_length) {
        return record + static_cast<std::int64_t>(index);
      }
      cursor = field_start + record_length;
    }
    if (got < count * record_length) break;
    record += static_cast<std::int64_t>(count);
  }
  return 0;
}

}  // namespace

float FindRecord(platform::ByteFile& file, std::int16_t slot, std::string_view text,
                 std::int16_t field, const TableHeaders& headers,
                 const TableDescriptors& descriptors, std::int16_t start) {
  const std::int64_t found = dbase::Find(file, slot, text, field, headers, descriptors, start);
  // Record numbers are singles: past 2^24 only every second (then every
  // fourth ...) one has a value of its own. Any other would name a neighbour.
  const auto record = static_cast<float>(found);
  if (static_cast<std::int64_t>(record) != found) {
    platform::fail(platform::ErrorCode::kRecordNumberNotExact, file.name());
  }
  return record;
}

std::int64_t dbase::Find(platform::ByteFile& file, std::int16_t slot, std::string_view text,
                         std::int16_t field, const TableHeaders& headers,
                         const TableDescriptors& descriptors, std::int64_t start) {
  dbase::RequireRecordNumber(static_cast<double>(start), file.name());
  const dbase::TableLayout layout = dbase::LayoutOf(slot, headers, descriptors, file.name());
  if (field < 1 || field > layout.field_count) return 0;
  Search search;
  search.start = layout.header.header_length;
  search.length = layout.header.record_length;
  search.field = layout.field(field);
  for (int i = 1; i < field; ++i)
    search.offset += static_cast<std::int64_t>(layout.field(i).length);
  search.text = text;
  // Only the part of the field inside its record is looked at, as it is read.
  const auto inside = static_cast<std::int64_t>(layout.readable_length());
  search.field.length = static_cast<std::size_t>(std::clamp<std::int64_t>(
      inside - search.offset, 0, static_cast<std::int64_t>(search.field.length)));
  if (search.length <= 0 || search.field.length < std::max<std::size_t>(1, text.size())) return 0;
  const dbase::TableAccess access(file, platform::ByteFile::Lock::kShared);
  // The count as the file holds it now, whatever the caller loaded; the
  // caller's fields must lie where the file's records are.
  const TableHeader stored = dbase::ReadHeader(file, access);
  if (stored.header_length != layout.header.header_length ||
      stored.record_length != layout.header.record_length) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, file.name());
  }
  const std::int64_t last = dbase::RecordsToWorkOn(file, stored);
  if (start > last) return 0;
  // The empty text is in every field that has a byte.
  if (text.empty()) return start;
  return search_by_chunks(file, search, start, last);
}

}  // namespace kalvent::toolkit
