#include "table_form.h"

#include <algorithm>

#include "tour_screen.h"

namespace kalvent::tour {

namespace {

constexpr float kLabelColumn = 3;
constexpr float kFieldColumn = 16;
constexpr float kFirstRow = 4;
constexpr int kMaxRows = 18;
constexpr int kMaxWidth = 60;

}  // namespace

std::string FieldName(const toolkit::FieldDescriptor& field) {
  return toolkit::TextBeforeNul(std::string_view(field.name, sizeof field.name));
}

bool EditRecordForm(const KeyWatch& keys, std::string_view title,
                    const std::vector<toolkit::FieldDescriptor>& fields,
                    std::vector<std::string>& values) {
  Backdrop(title,
           " Enter/Down: next  Up: back  Enter past the last or on empty: write  Esc: no change");
  const int count = static_cast<int>(fields.size()) - 1;
  const int shown = std::min(count, kMaxRows);
  int widest = 1;
  for (int i = 1; i <= shown; ++i) {
    const auto& field = fields[static_cast<std::size_t>(i)];
    widest = std::max(widest, static_cast<int>(field.length));
    toolkit::PrintFixedWidth(kLabelColumn, kFirstRow + static_cast<float>(i - 1), kPaper, kTitleInk,
                             FieldName(field), 11);
  }
  if (count > shown) {
    Status(std::to_string(count - shown) + " more fields are kept as they are.");
  }
  std::vector<std::string> entries(values.begin(), values.begin() + shown + 1);
  float row = kFirstRow;
  float width = static_cast<float>(std::min(widest, kMaxWidth));
  float entered = static_cast<float>(shown);
  float kind = 1;
  Ink(kFieldInk);
  toolkit::EditFieldList(kFieldColumn, row, width, static_cast<float>(shown), entered, entries,
                         kind);
  if (keys.escaped()) return false;
  for (int i = 1; i <= shown; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // A field wider than the form was shown cut; it keeps its whole text.
    if (fields[at].length <= width) values[at] = entries[at].substr(0, fields[at].length);
  }
  return true;
}

}  // namespace kalvent::tour
