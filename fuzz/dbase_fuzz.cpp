// The dBASE routines over arbitrary table bytes and a script of calls with
// arbitrary record numbers. Besides no crash and no hang: nothing written
// past the file's end but an append, a written record reads back as written,
// a removal moves the later records whole, and FindRecord agrees with a
// search of the file's bytes done by hand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/temp_dir.h"
#include "fuzz_bytes.h"
#include "platform/dos/files.h"
#include "platform/fatal_error.h"
#include "toolkit/dbase_table.h"

namespace {

using namespace kalvent;
using toolkit::TableDescriptors;
using toolkit::TableHeaders;

constexpr const char* kTable = "TABLE.DBF";
constexpr std::int16_t kSlot = 1;

struct Layout {
  std::int64_t header_length = 0;
  std::int64_t record_length = 0;
  std::int64_t count = 0;
  std::vector<toolkit::FieldDescriptor> fields;  // from index 1
  std::int64_t field_bytes = 0;

  Layout(const TableHeaders& headers, const TableDescriptors& descriptors) {
    const toolkit::TableHeader& header = headers[kSlot];
    header_length = header.header_length;
    record_length = header.record_length;
    count = header.record_count;
    fields = descriptors[kSlot];
    for (std::size_t i = 1; i < fields.size(); ++i) field_bytes += fields[i].length;
  }
  // Offset from 0 of record r's first field byte.
  std::int64_t first_byte(std::int64_t record) const {
    return (record - 1) * record_length + header_length + 1;
  }
};

// The first record from start on whose field holds the text, searched in the
// file's bytes.
std::int64_t SearchByHand(const std::string& file, const Layout& layout, const std::string& text,
                          int field, std::int64_t start) {
  if (field < 1 || field >= static_cast<int>(layout.fields.size())) return 0;
  const std::size_t length = layout.fields[field].length;
  if (layout.record_length <= 0 || length < std::max<std::size_t>(1, text.size())) return 0;
  std::int64_t offset = 0;
  for (int i = 1; i < field; ++i) offset += layout.fields[i].length;
  for (std::int64_t record = start; record <= layout.count; ++record) {
    const std::int64_t from = layout.first_byte(record) + offset;
    if (from >= static_cast<std::int64_t>(file.size())) break;
    const std::string bytes = file.substr(from, length);
    if (bytes.find(text) != std::string::npos) return record;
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

void Call(fuzzing::FuzzBytes& in, platform::ByteFile& file, TableHeaders& headers,
          TableDescriptors& descriptors) {
  const Layout layout(headers, descriptors);
  const std::string before = testing::read_file(kTable);
  const auto length = static_cast<std::int64_t>(before.size());
  const int kind = in.byte() % 5;
  const float record = RecordNumber(in, layout.count);
  try {
    if (kind == 0) {
      std::vector<std::string> values;
      toolkit::ReadRecord(record, file, kSlot, headers, descriptors, values);
    } else if (kind == 1) {
      const double first_position =
          (double{record} - 1) * layout.record_length + layout.header_length + 2;
      // Far records make sparse files that the checks would read whole.
      if (first_position > 1 << 20) return;
      std::vector<std::string> values(1);
      for (std::size_t i = 1; i < layout.fields.size(); ++i)
        values.push_back(in.text(in.in_range(0, 12)));
      const std::int16_t result =
          toolkit::WriteRecord(record, file, kSlot, headers, descriptors, values);
      const std::string after = testing::read_file(kTable);
      // The record's own bytes, its flag before them, and an end mark after
      // them is the most an append adds.
      const auto first = static_cast<std::int64_t>(std::nearbyint(first_position));
      const std::int64_t end = first - 1 + std::max(layout.field_bytes, layout.record_length) + 1;
      if (static_cast<std::int64_t>(after.size()) > std::max(length, end)) {
        std::fprintf(stderr, "record %g of H %lld R %lld: file from %lld to %zu bytes\n",
                     double{record}, static_cast<long long>(layout.header_length),
                     static_cast<long long>(layout.record_length), static_cast<long long>(length),
                     after.size());
        fuzzing::finding("WriteRecord wrote past its record");
      }
      if (result == 0 && layout.record_length > layout.field_bytes) {
        std::vector<std::string> read;
        toolkit::ReadRecord(record, file, kSlot, headers, descriptors, read);
        for (std::size_t i = 1; i < layout.fields.size(); ++i) {
          if (layout.fields[i].type == 'N') continue;
          std::string expected = values[i].substr(0, layout.fields[i].length);
          expected.resize(layout.fields[i].length, ' ');
          if (read[i] != expected) fuzzing::finding("a written field reads back otherwise");
        }
      }
      return;
    } else if (kind == 2) {
      const std::int16_t result = toolkit::RemoveRecord(record, file, kSlot, headers);
      const std::string after = testing::read_file(kTable);
      if (static_cast<std::int64_t>(after.size()) != length && length >= 12) {
        std::fprintf(stderr, "record %g of H %lld R %lld N %lld: file from %lld to %zu bytes\n",
                     double{record}, static_cast<long long>(layout.header_length),
                     static_cast<long long>(layout.record_length),
                     static_cast<long long>(layout.count), static_cast<long long>(length),
                     after.size());
        fuzzing::finding("RemoveRecord changed the file's length");
      }
      const std::int64_t removed = static_cast<std::int64_t>(record);
      const std::int64_t r = layout.record_length;
      if (result == 0 && r > 0 && static_cast<float>(removed) == record &&
          layout.header_length >= 12) {
        // Every later record moved back by one, flag and all.
        const std::int64_t to = layout.first_byte(removed) - 1;
        const std::int64_t end = std::min(layout.header_length + layout.count * r, length);
        for (std::int64_t at = to; at + r < end; ++at) {
          if (after[at] != before[at + r]) fuzzing::finding("a moved record differs");
        }
      }
      return;
    } else if (kind == 3) {
      const std::string text = in.text(in.in_range(0, 4));
      const int field = in.in_range(0, 4);
      const auto start = static_cast<std::int16_t>(in.in_range(1, 20));
      const float found = toolkit::FindRecord(file, kSlot, text, static_cast<std::int16_t>(field),
                                              headers, descriptors, start);
      const std::int64_t expected = SearchByHand(before, layout, text, field, start);
      if (found != static_cast<float>(expected)) {
        std::fprintf(stderr, "FindRecord %g, by hand %lld\n", double{found},
                     static_cast<long long>(expected));
        fuzzing::finding("FindRecord differs from the search by hand");
      }
    } else {
      toolkit::UpdateTableHeader(static_cast<float>(in.in_range(0, 40)),
                                 static_cast<float>(in.byte() % 2), file, kSlot, headers);
    }
  } catch (const platform::FatalError& error) {
    if (error.code() != platform::ErrorCode::kBadRecordNumber)
      fuzzing::finding("a fatal error other than a bad record number");
    // A negative header or record length puts good record numbers before
    // the file's start.
    const bool before_start = layout.header_length < 0 || layout.record_length < 0;
    if (record >= 1 && record < 1e6f && !before_start) {
      std::fprintf(stderr, "record %g of H %lld R %lld refused\n", double{record},
                   static_cast<long long>(layout.header_length),
                   static_cast<long long>(layout.record_length));
      fuzzing::finding("a good record number refused");
    }
    return;
  }
  // Reads, searches and header updates never change the length of a table
  // that holds its header.
  if (length >= 12 && static_cast<std::int64_t>(testing::read_file(kTable).size()) != length)
    fuzzing::finding("the file's length changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  fuzzing::FuzzBytes in(data, size);
  const int calls = in.in_range(0, 8);
  const std::string script = in.text(static_cast<std::size_t>(calls) * 12);
  testing::write_file(kTable, in.rest());
  platform::ByteFile file(kTable);
  TableHeaders headers;
  TableDescriptors descriptors;
  toolkit::LoadTableLayout(file, kSlot, headers, descriptors);
  fuzzing::FuzzBytes calls_in(reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
  for (int i = 0; i < calls; ++i) Call(calls_in, file, headers, descriptors);
  return 0;
}
