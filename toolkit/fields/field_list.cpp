#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {

namespace {

using Editor = void (*)(float column, float row, float width, std::string& text,
                        float& field_number);

bool IsBlank(std::string_view entry) {
  return entry.find_first_not_of(' ') == std::string_view::npos;
}

// A date or time counts as empty when all its groups read 0, blanks included.
bool HasZeroGroups(std::string_view entry) {
  return DigitGroupValue(entry, 1) == 0 && DigitGroupValue(entry, 4) == 0 &&
         DigitGroupValue(entry, 7) == 0;
}

// What the form needs of a kind of field; a new kind is one more row.
struct FieldKind {
  Editor edit;
  std::optional<float> fixed_width;
  bool (*is_empty)(std::string_view entry);
};

constexpr std::array<FieldKind, 5> kFieldKinds = {{
    {EditTextField, std::nullopt, IsBlank},
    {EditIntegerField, std::nullopt, IsBlank},
    {EditDecimalField, std::nullopt, IsBlank},
    {[](float column, float row, float, std::string& text, float& field_number) {
       EditDateField(column, row, text, field_number);
     },
     8, HasZeroGroups},
    {[](float column, float row, float, std::string& text, float& field_number) {
       EditTimeField(column, row, text, field_number);
     },
     8, HasZeroGroups},
}};

// The caller's entry at index, made to exist.
std::string& Entry(std::vector<std::string>& values, std::int64_t index) {
  const auto at = static_cast<std::size_t>(index);
  if (at >= values.size()) values.resize(at + 1);
  return values[at];
}

}  // namespace

void EditFieldList(float column, float& row, float& width, float last_field, float& count,
                   std::vector<std::string>& values, float& field_kind) {
  const std::int64_t kind_number = round_to_whole(field_kind);
  if (kind_number < 1 || kind_number > static_cast<std::int64_t>(kFieldKinds.size())) {
    field_kind = 1;
  }
  const FieldKind& kind = kFieldKinds[static_cast<std::size_t>(round_to_whole(field_kind) - 1)];
  if (kind.fixed_width) width = *kind.fixed_width;
  const auto shown = static_cast<std::size_t>(std::max(round_to_whole(width), 0));

  // The entries there already; rows below the screen would not show. An
  // index the caller's array does not hold shows as an empty slot.
  const std::int64_t first_row = round_to_whole(row);
  const std::int64_t drawn =
      std::min<std::int64_t>(round_to_whole(count), platform::kRows + 1 - first_row);
  for (std::int64_t e = 1; e <= drawn; ++e) {
    DrawFieldSlot(column - 1, row + static_cast<float>(e - 1), width);
    const auto at = static_cast<std::size_t>(e);
    const std::string_view entry = at < values.size() ? std::string_view(values[at]) : "";
    WriteAsLine(first_row + e - 1, round_to_whole(column), entry.substr(0, shown));
  }

  // A field of no width takes nothing: editing it would wait for ever.
  if (!kind.fixed_width && round_to_whole(width) <= 0) return;

  float field_number = 1;
  float previous = 1;
  bool going_on = true;
  count = 1;
  // Index 0 is no entry: a form that steps above field 1 ends. A key code
  // handed back (Tab is 9) can put the field number behind the slot; the
  // slot, too, ends the form past the last field, so no row below is edited.
  while (field_number > 0 && field_number <= last_field && going_on && count >= 1 &&
         count <= last_field) {
    std::string& entry = Entry(values, round_to_whole(count));
    DrawFieldSlot(column - 1, row, width);
    kind.edit(column, row, width, entry, field_number);
    if (field_number == -1) {
      count -= 1;
    } else if (field_number > previous) {
      if (kind.is_empty(entry)) {
        going_on = false;
        count -= 2;  // with the step below: one less than the field left
      }
      row += 1;
      count += 1;
      previous = field_number;
    } else if (field_number < previous) {
      row -= 1;
      count -= 1;
      previous = field_number;
    }
  }
}

}  // namespace kalvent::toolkit
