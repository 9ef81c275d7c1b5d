/*
 * Carries field values between a table and the screen. A table that names an encoding is read and
 * written as UTF-8 through get, set and add; one that names none passes its bytes unconverted
 * through read, write and append. ShownValues makes the texts, LockedFields derives from them what
 * may not be edited, and WriteShown needs the same texts again to tell what changed. Fields and
 * values count from 1 here, field names from 0.
 */
#include "table_texts.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace kalvent::tour {

namespace {

// A text of blanks alone comes out empty: find_last_not_of gives npos, and npos + 1 wraps to 0.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The text a field is written from: the screen's bytes as UTF-8 for a
// character field, the others as typed.
std::string DoorValue(const toolkit::FieldDescriptor& field, const std::string& value) {
  const std::string text = WithoutTrailingBlanks(value);
  return field.type == 'C' ? platform::utf8_from_screen_text(text) : text;
}

}  // namespace

bool Converts(const toolkit::Table& table) { return !table.encoding().empty(); }

std::vector<PageText> ShownValues(toolkit::Table& table, std::int64_t record) {
  const auto& fields = table.fields();
  std::vector<PageText> shown(fields.size());
  if (!Converts(table)) {
    const std::vector<std::string> values = table.read(record);
    for (std::size_t i = 1; i < fields.size(); ++i) shown[i].append(values[i]);
    return shown;
  }
  const toolkit::Record read = table.get(record);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const auto length = static_cast<std::size_t>(fields[i].length);
    if (fields[i].type == 'C') {
      // The record counts its texts from 0, the field list from 1.
      shown[i] = InScreenPage(read.text(i - 1));
    } else {
      shown[i].append(read.bytes().substr(table.field_offset(static_cast<int>(i)), length));
    }
    // A converted text can be shorter than its field, so bytes and flags are brought to the
    // field's length together; they must stay in step, a flag for each byte.
    shown[i].bytes.resize(length, ' ');
    shown[i].lacking.resize(length, false);
  }
  return shown;
}

std::vector<bool> LockedFields(const toolkit::Table& table, const std::vector<PageText>& shown) {
  const auto& fields = table.fields();
  std::vector<bool> locked(fields.size(), false);
  for (std::size_t i = 1; i < fields.size() && i < shown.size(); ++i) {
    // In a table that converts, fields of type M are locked even when each character can be shown.
    locked[i] = !shown[i].whole() || (Converts(table) && fields[i].type == 'M');
  }
  return locked;
}

void WriteShown(toolkit::Table& table, std::int64_t record, const std::vector<PageText>& before,
                const std::vector<std::string>& values) {
  if (!Converts(table)) {
    table.write(record, values);
    return;
  }
  const auto& fields = table.fields();
  const std::vector<std::string> names = table.field_names();
  for (std::size_t i = 1; i < fields.size(); ++i) {
    // A field whose text is unchanged is not set at all, so what the table stores for it is not
    // put through the conversion and back.
    if (values[i] == before[i].bytes) continue;
    table.set(record, names[i - 1], DoorValue(fields[i], values[i]));
  }
}

std::int64_t AppendShown(toolkit::Table& table, const std::vector<std::string>& values) {
  if (!Converts(table)) return table.append(values);
  const auto& fields = table.fields();
  const std::vector<std::string> names = table.field_names();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::string value = DoorValue(fields[i], values[i]);
    // A blank field is left out of the pairs rather than passed as an empty value.
    if (!value.empty()) pairs.emplace_back(names[i - 1], value);
  }
  return table.add(pairs);
}

// The rest of the name after "CP" has to be a number to its end: "CP850" gives 850, while "CP850x"
// stops short of the end and gives 0.
int ScreenPageOf(const toolkit::Table& table) {
  const std::string encoding = table.encoding();
  if (!encoding.starts_with("CP")) return 0;
  int page = 0;
  const char* end = encoding.data() + encoding.size();
  const auto [at, error] = std::from_chars(encoding.data() + 2, end, page);
  if (error != std::errc() || at != end) return 0;
  const int before = platform::code_page();
  try {
    // Switching is itself the test of whether the screen has the page; after a success the earlier
    // page goes back, so that the caller decides on the change.
    platform::set_code_page(page);
  } catch (const platform::FatalError&) {
    return 0;
  }
  platform::set_code_page(before);
  return page;
}

}  // namespace kalvent::tour
