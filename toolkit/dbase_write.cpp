// WriteRecord: one record's field texts, formatted by type, written in place
// or appended after the last record.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "toolkit/dbase_layout.h"
#include "toolkit/dbase_table.h"
#include "toolkit/number_text.h"

namespace kalvent::toolkit {

namespace {

double bounded(double value) { return std::clamp(value, -DBL_MAX, DBL_MAX); }

// Numeric fields are right-aligned and blank-filled, every other type left-
// aligned, blank-filled and cut to the field's length.
std::string field_text(const dbase::Field& field, std::string_view value) {
  const auto length = static_cast<float>(field.length);
  if (field.type == 'N' && field.decimals > 0) {
    const auto single =
        static_cast<float>(std::clamp(NumberFromText(value), -double{FLT_MAX}, double{FLT_MAX}));
    const auto decimals = static_cast<float>(field.decimals);
    if (field.decimals <= static_cast<int>(field.length)) {
      return FormatFixed(single, length, decimals);
    }
    // A field narrower than its decimals holds the last of them, as a cut
    // of the wider text would.
    const std::string wide = FormatFixed(single, decimals, decimals);
    return wide.substr(wide.size() - field.length);
  }
  if (field.type == 'N') {
    // The whole number written out in fixed notation, so that no field holds
    // an exponent; the point that FormatFixedDouble ends with is dropped.
    std::string text =
        FormatFixedDouble(bounded(std::floor(bounded(NumberFromText(value)))), length + 1, 0);
    text.pop_back();
    return text;
  }
  std::string text(value.substr(0, field.length));
  text.resize(field.length, ' ');
  return text;
}

// A new record starts where the end mark or the end of the file is.
bool starts_at_end(platform::ByteFile& file, std::int64_t flag_position) {
  const std::string flag = file.read(flag_position, 1);
  return flag.empty() || flag[0] == dbase::kEndMark;
}

}  // namespace

std::int16_t WriteRecord(float record, platform::ByteFile& file, std::int16_t slot,
                         const TableHeaders& headers, const TableDescriptors& descriptors,
                         const std::vector<std::string>& values) {
  dbase::RequireRecordNumber(record, file.name());
  const dbase::TableLayout layout = dbase::LayoutOf(slot, headers, descriptors, file.name());
  const double first = dbase::FieldPosition(record, layout.header);
  const std::int16_t result = dbase::IsWhole(first) ? 0 : 2;
  const std::int64_t record_length = layout.header.record_length;
  if (record_length <= 0) return result;
  const std::int64_t position = dbase::FilePosition(first, file.name());
  std::string bytes;
  for (int i = 1; i <= layout.field_count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    bytes +=
        field_text(layout.field(i), index < values.size() ? values[index] : std::string_view());
  }
  const bool appends = result == 0 && position > 1 &&
                       double{record} == static_cast<double>(layout.header.record_count) + 1 &&
                       starts_at_end(file, position - 1);
  if (!appends) {
    file.write(position, bytes);
    return result;
  }
  // Readers stop at the end mark: it must come after the new record, and the
  // flag byte where it stood must say the record is not deleted.
  bytes.insert(0, 1, ' ');
  if (bytes.size() < static_cast<std::size_t>(record_length)) {
    bytes.resize(static_cast<std::size_t>(record_length), ' ');
  }
  bytes.push_back(dbase::kEndMark);
  file.write(position - 1, bytes);
  return result;
}

}  // namespace kalvent::toolkit
