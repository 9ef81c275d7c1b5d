// The dBASE routines through a Table over arbitrary table bytes and a script
// of calls with arbitrary record numbers. Besides no crash and no hang:
// a record reads as the file's bytes lie; nothing is written past the
// file's end but an append, and an append adds no more than its record and
// end mark and counts it; a written record reads back as written, and a
// record read and written back leaves the file as it was; a removal moves
// the later records whole; FindRecord agrees with a search of the file's
// bytes done by hand; every routine counts the records the file holds, and
// an append follows every record before the end mark; a field of a type not
// written keeps its bytes; a call is refused only for a reason it has, and a
// refused call changes nothing. The same script run again between LockTable
// and UnlockTable leaves the same bytes in the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_bytes.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace {

using namespace kalvent;
using platform::ErrorCode;
using toolkit::Table;

constexpr const char* kTable = "TABLE.DBF";
// The slot a Table keeps its layout in, for the routines called directly.
constexpr std::int16_t kSlot = 1;
constexpr char kEndMark = 0x1A;

struct Layout {
  std::int64_t header_length = 0;
  std::int64_t record_length = 0;
  std::int64_t count = 0;
  std::vector<toolkit::FieldDescriptor> fields;  // from index 1
  std::int64_t field_bytes = 0;
  // Fields that fill the record, in 32-byte descriptors, under a header with
  // room for them and the 0x0D: what may be written.
  bool writable = false;

  // Fields of these types are written; others keep their bytes.
  bool only_text = true;

  Layout(const Table& table, std::int64_t size) {
    const toolkit::TableHeader& header = table.header();
    header_length = header.header_length;
    record_length = header.record_length;
    // The header's count where the file holds that many records.
    count = std::min<std::int64_t>(static_cast<std::uint32_t>(header.record_count),
                                   whole_records(size));
    fields = table.fields();
    for (std::size_t i = 1; i < fields.size(); ++i) {
      field_bytes += fields[i].length;
      only_text &= fields[i].type == 'C' || fields[i].type == 'N' || fields[i].type == 'F';
    }
    const auto descriptors = static_cast<std::int64_t>(fields.size());
    writable = (header.version & 0x07) != 4 && header_length >= 32 * descriptors + 1 &&
               record_length > 0 && field_bytes + 1 == record_length;
  }
  // Offset from 0 of record r's first field byte.
  std::int64_t first_byte(std::int64_t record) const {
    return (record - 1) * record_length + header_length + 1;
  }
  // The whole records after the header in a file of the size.
  std::int64_t whole_records(std::int64_t size) const {
    if (record_length <= 0) return 0;
    const std::int64_t after = size - std::max<std::int64_t>(0, header_length);
    return after > 0 ? after / record_length : 0;
  }
};

// A little-endian number of the file's bytes; missing bytes count as 0.
std::int64_t NumberAt(const std::string& file, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | (at + i < file.size() ? static_cast<std::uint8_t>(file[at + i]) : 0);
  }
  return std::int64_t{value};
}

// Record r's fields as the file's bytes give them: the part of each that
// lies inside the record, cut at the file's end.
std::vector<std::string> RecordByHand(const std::string& file, const Layout& layout,
                                      std::int64_t record) {
  std::vector<std::string> values(layout.fields.size());
  const std::int64_t start = layout.first_byte(record);
  if (layout.record_length <= 0 || start < 0) return values;
  const std::int64_t inside = std::min(layout.field_bytes, layout.record_length - 1);
  const std::int64_t got =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(file.size()) - start, 0, inside);
  if (got == 0) return values;
  std::int64_t offset = 0;
  for (std::size_t i = 1; i < layout.fields.size(); ++i) {
    const std::int64_t from = std::min(offset, got);
    const std::int64_t length = std::min<std::int64_t>(layout.fields[i].length, got - from);
    values[i] =
        file.substr(static_cast<std::size_t>(start + from), static_cast<std::size_t>(length));
    offset += layout.fields[i].length;
  }
  return values;
}

// The first record from start on whose field holds the text, searched in the
// file's bytes.
std::int64_t SearchByHand(const std::string& file, const Layout& layout, const std::string& text,
                          int field, std::int64_t start) {
  if (field < 1 || field >= static_cast<int>(layout.fields.size())) return 0;
  std::int64_t offset = 0;
  for (int i = 1; i < field; ++i) offset += layout.fields[i].length;
  // Only the part of the field inside its record is read.
  const std::int64_t inside =
      std::max<std::int64_t>(0, std::min(layout.field_bytes, layout.record_length - 1) - offset);
  const std::int64_t length = std::min<std::int64_t>(layout.fields[field].length, inside);
  if (layout.record_length <= 0 || length < std::max<std::int64_t>(1, text.size())) return 0;
  for (std::int64_t record = start; record <= layout.count; ++record) {
    if (RecordByHand(file, layout, record)[field].find(text) != std::string::npos) return record;
  }
  return 0;
}

float RecordNumber(fuzzing::FuzzBytes& in, std::int64_t count) {
  switch (in.byte() % 8) {
    case 0:
      return static_cast<float>(in.in_range(-2, 0));
    case 1:
      return static_cast<float>(in.in_range(1, 4)) + 0.5f;
    case 2:
      return static_cast<float>(count + in.in_range(0, 2));
    case 3:
      return static_cast<float>(in.in_range(1, 70000)) * 1000.0f;
    default:
      return static_cast<float>(in.in_range(1, 12));
  }
}

// The file as the table's handle sees it: under the caller's lock the held
// writes are not in the file yet.
std::string FileBytes(Table& table, bool held) {
  if (!held) return testing::read_file(kTable);
  platform::ByteFile& file = table.file();
  return file.read(1, static_cast<std::size_t>(file.length()));
}

// A Table takes whole record numbers and writes its own count into the
// header; other numbers and counts go to the routines with the table's file
// and a copy of its layout, and the table then reloads what they wrote.
struct Arrays {
  toolkit::TableHeaders headers;
  toolkit::TableDescriptors descriptors;
  explicit Arrays(const Table& table)
      : headers{{}, table.header()}, descriptors{{}, table.fields()} {}
};

std::vector<std::string> Values(fuzzing::FuzzBytes& in, const Layout& layout) {
  std::vector<std::string> values(1);
  for (std::size_t i = 1; i < layout.fields.size(); ++i) {
    values.push_back(in.text(static_cast<std::size_t>(in.in_range(0, 12))));
  }
  return values;
}

// A record number as a Table takes them: whole, in 64 bits.
bool TakenByTable(float record) {
  return record == std::trunc(record) && std::fabs(record) < 0x1p62f;
}

std::vector<std::string> Read(Table& table, float record) {
  if (TakenByTable(record)) return table.read(static_cast<std::int64_t>(record));
  Arrays arrays(table);
  std::vector<std::string> values;
  // Its status says only whether the position was whole, which the values show.
  static_cast<void>(
      toolkit::ReadRecord(record, table.file(), kSlot, arrays.headers, arrays.descriptors, values));
  values.resize(arrays.descriptors[kSlot].size());
  return values;
}

// What a text field written with the value holds.
std::string TextField(const std::string& value, std::size_t length) {
  std::string field = value.substr(0, length);
  field.resize(length, ' ');
  return field;
}

enum Kind { kRead, kWrite, kRemove, kFind, kUpdateHeader, kAppend, kWriteBack, kKinds };

// What an append puts in a field of a type it does not write, given no value.
bool IsNoValue(const std::string& field, const toolkit::FieldDescriptor& descriptor) {
  const std::string_view name(descriptor.name, strnlen(descriptor.name, sizeof descriptor.name));
  const bool binary = std::string_view("IYBT0").find(descriptor.type) != std::string_view::npos ||
                      (std::string_view("MGP").find(descriptor.type) != std::string_view::npos &&
                       descriptor.length == 4) ||
                      name == "_NullFlags";
  return field == std::string(descriptor.length, binary ? '\0' : ' ');
}

// The records before the end mark, counted or not, that an append follows.
std::int64_t RecordsBeforeEndMark(const std::string& file, const Layout& layout) {
  const std::int64_t whole = layout.whole_records(static_cast<std::int64_t>(file.size()));
  std::int64_t records = layout.count;
  while (records < whole &&
         file[static_cast<std::size_t>(layout.first_byte(records + 1) - 1)] != kEndMark) {
    ++records;
  }
  return records;
}

void Call(fuzzing::FuzzBytes& in, Table& table, bool held) {
  const std::string before = FileBytes(table, held);
  const auto length = static_cast<std::int64_t>(before.size());
  const Layout layout(table, length);
  const auto kind = static_cast<Kind>(in.byte() % kKinds);
  const float record = RecordNumber(in, layout.count);
  const bool whole = TakenByTable(record);
  const auto number = whole ? static_cast<std::int64_t>(record) : 0;
  // A negative header or record length puts good record numbers before
  // the file's start.
  const bool before_start = layout.header_length < 0 || layout.record_length < 0;
  const bool bad_number = !(record >= 1 && record < 1e6f) || before_start;
  // Why each kind of call may be refused.
  bool may_refuse_number = kind != kFind && kind != kUpdateHeader ? bad_number : before_start;
  const bool may_refuse_layout = !layout.writable && kind != kRead && kind != kFind;
  const bool may_overflow = kind == kWrite || kind == kAppend || kind == kWriteBack;
  // Dates, logicals and types not written take only some values.
  const bool may_mismatch = (kind == kWrite || kind == kAppend) && !layout.only_text;
  const std::int64_t whole_records = layout.whole_records(length);
  // No write lands past the record after the last whole one.
  if (kind == kWrite) may_refuse_number |= double{record} > static_cast<double>(whole_records) + 1;
  // Only a record the file holds is removed.
  if (kind == kRemove) {
    may_refuse_number |= std::nearbyint(double{record}) > static_cast<double>(whole_records);
  }
  // A record read and written back is one wholly inside the file.
  const std::int64_t back = whole_records > 0 ? 1 + std::llabs(number) % whole_records : 0;
  if (kind == kWriteBack) may_refuse_number = before_start;
  // An append follows the records before the end mark, and with none, the
  // header, which the file must hold.
  const std::int64_t appended_after = RecordsBeforeEndMark(before, layout);
  if (kind == kAppend) {
    may_refuse_number = appended_after >= 0xFFFFFFFF ||
                        layout.header_length + appended_after * layout.record_length > length;
  }
  // Counts past the file's records are refused.
  const int new_count = kind == kUpdateHeader ? in.in_range(0, 40) : 0;
  if (kind == kUpdateHeader) may_refuse_number |= new_count > whole_records;
  const auto report = [&](const char* what) {
    std::fprintf(stderr, "call %d, record %g of H %lld R %lld N %lld, file of %lld bytes\n",
                 static_cast<int>(kind), double{record},
                 static_cast<long long>(layout.header_length),
                 static_cast<long long>(layout.record_length), static_cast<long long>(layout.count),
                 static_cast<long long>(length));
    fuzzing::finding(what);
  };
  try {
    if (kind == kRead) {
      const std::vector<std::string> values = Read(table, record);
      if (whole && values != RecordByHand(before, layout, number))
        report("a record reads otherwise than the file holds it");
    } else if (kind == kWrite) {
      const double first_position =
          (double{record} - 1) * layout.record_length + layout.header_length + 2;
      // Far records make sparse files that the checks would read whole.
      if (first_position > 1 << 20) return;
      const std::vector<std::string> values = Values(in, layout);
      std::int16_t result = 0;
      if (whole) {
        table.write(number, values);
      } else {
        Arrays arrays(table);
        result = toolkit::WriteRecord(record, table.file(), kSlot, arrays.headers,
                                      arrays.descriptors, values);
      }
      if (!layout.writable) report("WriteRecord wrote to a layout it does not understand");
      const std::string after = FileBytes(table, held);
      // The record's own bytes, its flag before them, and an end mark after
      // them is the most an append adds.
      const auto first = static_cast<std::int64_t>(std::nearbyint(first_position));
      const std::int64_t end = first - 1 + std::max(layout.field_bytes, layout.record_length) + 1;
      if (static_cast<std::int64_t>(after.size()) > std::max(length, end)) {
        std::fprintf(stderr, "file from %lld to %zu bytes\n", static_cast<long long>(length),
                     after.size());
        report("WriteRecord wrote past its record");
      }
      if (result == 0) {
        const std::vector<std::string> read = Read(table, record);
        for (std::size_t i = 1; i < layout.fields.size(); ++i) {
          if (layout.fields[i].type != 'C') continue;
          if (read[i] != TextField(values[i], layout.fields[i].length))
            report("a written field reads back otherwise");
        }
      }
      return;
    } else if (kind == kRemove) {
      std::int16_t result = 0;
      if (whole) {
        result = table.remove(number) ? 0 : 1;
      } else {
        Arrays arrays(table);
        result = toolkit::RemoveRecord(record, table.file(), kSlot, arrays.headers);
        table.reload();
      }
      const std::string after = FileBytes(table, held);
      if (static_cast<std::int64_t>(after.size()) != length && length >= 12) {
        std::fprintf(stderr, "file from %lld to %zu bytes\n", static_cast<long long>(length),
                     after.size());
        report("RemoveRecord changed the file's length");
      }
      const std::int64_t r = layout.record_length;
      if (result == 0 && r > 0 && whole && layout.header_length >= 12) {
        // Every later record moved back by one, flag and all.
        const std::int64_t to = layout.first_byte(number) - 1;
        const std::int64_t end = std::min(layout.header_length + layout.count * r, length);
        for (std::int64_t at = to; at + r < end; ++at) {
          if (after[at] != before[at + r]) report("a moved record differs");
        }
      }
      return;
    } else if (kind == kFind) {
      const std::string text = in.text(static_cast<std::size_t>(in.in_range(0, 4)));
      const int field = in.in_range(0, 4);
      const int start = in.in_range(1, 20);
      const std::int64_t found = table.find(text, field, start);
      const std::int64_t expected = SearchByHand(before, layout, text, field, start);
      if (found != expected) {
        std::fprintf(stderr, "FindRecord %lld, by hand %lld\n", static_cast<long long>(found),
                     static_cast<long long>(expected));
        report("FindRecord differs from the search by hand");
      }
    } else if (kind == kUpdateHeader) {
      if (in.byte() % 4 == 0) {
        static_cast<void>(table.update_header());
      } else {
        Arrays arrays(table);
        static_cast<void>(toolkit::UpdateTableHeader(static_cast<float>(new_count),
                                                     static_cast<float>(in.byte() % 2),
                                                     table.file(), kSlot, arrays.headers));
        table.reload();
      }
      if (!layout.writable) report("UpdateTableHeader wrote to a layout it does not understand");
      const std::string after = FileBytes(table, held);
      if (after.size() < 12 ||
          after.substr(12) != before.substr(std::min<std::size_t>(12, before.size())))
        report("UpdateTableHeader changed more than the header");
    } else if (kind == kAppend) {
      const std::vector<std::string> values = Values(in, layout);
      const std::int64_t appended = table.append(values);
      if (!layout.writable) report("AppendRecord wrote to a layout it does not understand");
      const std::string after = FileBytes(table, held);
      const std::int64_t r = layout.record_length;
      const std::int64_t flag = layout.header_length + appended_after * r;
      if (appended != appended_after + 1 || table.count() != appended ||
          NumberAt(after, 4, 4) != appended) {
        std::fprintf(
            stderr, "records before, %lld, appended %lld, table's count %lld, file's %lld\n",
            static_cast<long long>(appended_after), static_cast<long long>(appended),
            static_cast<long long>(table.count()), static_cast<long long>(NumberAt(after, 4, 4)));
        report("AppendRecord counts otherwise");
      }
      if (static_cast<std::int64_t>(after.size()) != std::max(length, flag + r + 1) ||
          after[flag] != ' ' || after[flag + r] != kEndMark) {
        report("AppendRecord's record is not after the counted ones");
      }
      // Only the count, the date and the new record with its end mark change.
      for (std::int64_t at = 0; at < length; ++at) {
        const bool changes = (at >= 1 && at < 8) || (at >= flag && at <= flag + r);
        if (!changes && after[at] != before[at]) report("AppendRecord changed another byte");
      }
      const std::vector<std::string> read = RecordByHand(after, layout, appended);
      for (std::size_t i = 1; i < layout.fields.size(); ++i) {
        const char type = layout.fields[i].type;
        if (std::string_view("CNFDL").find(type) == std::string_view::npos) {
          if (!IsNoValue(read[i], layout.fields[i])) report("a field not written holds a value");
        } else if (type == 'C' && read[i] != TextField(values[i], layout.fields[i].length)) {
          report("an appended field reads back otherwise");
        }
      }
      return;
    } else if (kind == kWriteBack) {
      // A record whose flag is the end mark is a new one to WriteRecord,
      // which gives it a blank flag.
      const std::int64_t flag = layout.first_byte(back) - 1;
      if (back == 0 || layout.header_length < 0 || before[flag] == kEndMark) return;
      const auto record_back = back;
      table.write(record_back, table.read(record_back));
      if (FileBytes(table, held) != before)
        report("a record written back as read changed the file");
      return;
    }
  } catch (const platform::FatalError& error) {
    const ErrorCode code = error.code();
    if (!(code == ErrorCode::kBadRecordNumber && may_refuse_number) &&
        !(code == ErrorCode::kLayoutNotUnderstood && may_refuse_layout) &&
        !(code == ErrorCode::kOverflow && may_overflow) &&
        !(code == ErrorCode::kTypeMismatch && may_mismatch)) {
      std::fprintf(stderr, "%s\n", error.what());
      report("a call refused for a reason it does not have");
    }
    if (FileBytes(table, held) != before) report("a refused call changed the file");
    return;
  }
  // Reads, searches and header updates never change the length of a table
  // that holds its header.
  if (length >= 12 && static_cast<std::int64_t>(FileBytes(table, held).size()) != length)
    report("the file's length changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  // Both runs of the script stamp the same date.
  platform::machine().set_date({2024, 2, 29});
  fuzzing::FuzzBytes in(data, size);
  const int calls = in.in_range(0, 8);
  const std::string script = in.text(static_cast<std::size_t>(calls) * 12);
  const std::string table_bytes = in.rest();
  std::string without_lock;
  for (const bool held : {false, true}) {
    testing::write_file(kTable, table_bytes);
    // A header no record can be found by is refused before anything is read.
    const std::int64_t header_length = static_cast<std::int16_t>(NumberAt(table_bytes, 8, 2));
    const std::int64_t record_length = static_cast<std::int16_t>(NumberAt(table_bytes, 10, 2));
    const bool not_a_layout = header_length < 33 || record_length < 1;
    std::optional<Table> opened;
    try {
      opened.emplace(kTable);
    } catch (const platform::FatalError& error) {
      if (!(not_a_layout && error.code() == ErrorCode::kLayoutNotUnderstood)) {
        std::fprintf(stderr, "%s\n", error.what());
        fuzzing::finding("a table refused for a reason it does not have");
      }
      return 0;
    }
    if (not_a_layout) fuzzing::finding("a header no record can be found by was loaded");
    Table& table = *opened;
    if (held) table.lock();
    fuzzing::FuzzBytes calls_in(reinterpret_cast<const std::uint8_t*>(script.data()),
                                script.size());
    for (int i = 0; i < calls; ++i) Call(calls_in, table, held);
    if (held) table.unlock();
    table.close();
    const std::string after = testing::read_file(kTable);
    if (!held) {
      without_lock = after;
    } else if (after != without_lock) {
      fuzzing::finding("the calls between LockTable and UnlockTable left other bytes");
    }
  }
  return 0;
}
