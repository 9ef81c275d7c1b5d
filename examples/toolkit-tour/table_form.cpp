#include "table_form.h"

#include <algorithm>
#include <cstddef>

#include "page_text.h"
#include "tour_screen.h"

namespace kalvent::tour {

namespace {

constexpr float kLabelColumn = 3;
constexpr int kFieldColumn = 16;
constexpr int kFirstRow = 4;
constexpr std::size_t kMaxRows = 18;
// The slot's "]" in the screen's last column.
constexpr int kMaxWidth = platform::kColumns - kFieldColumn;
// The field number the editor starts from: above every key code it hands
// back, so that one more or one less can only mean a move down or up.
constexpr float kHere = 1000;

// A row of the form: `width` characters of a field's text from `offset`.
// A field longer than a row takes as many rows as it needs.
struct Slot {
  std::size_t field;
  std::size_t offset;
  int width;
};

void ShowLeftOut(int left_out, bool any_lacking) {
  std::string news;
  if (left_out > 0) news = std::to_string(left_out) + " more fields are kept as they are. ";
  if (any_lacking) news += "A \"?\" in red: a letter the code page lacks, its field kept.";
  if (!news.empty()) Status(news);
}

}  // namespace

std::string FieldName(const toolkit::FieldDescriptor& field) {
  return toolkit::TextBeforeNul(std::string_view(field.name, sizeof field.name));
}

bool EditRecordForm(const KeyWatch& keys, std::string_view title,
                    const std::vector<toolkit::FieldDescriptor>& fields,
                    std::vector<std::string>& values, const std::vector<PageText>& marks,
                    const std::vector<bool>& locked) {
  Backdrop(title, " Enter/Down: next  Up: back  Enter past the last: write  Esc: no change");
  values.resize(fields.size());
  // Each field's whole text, at its length: an appended record's start empty.
  std::vector<std::string> texts(fields.size());
  std::vector<Slot> slots;
  int left_out = 0;
  bool any_lacking = false;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const int length = fields[i].length;
    texts[i] = values[i];
    texts[i].resize(static_cast<std::size_t>(length), ' ');
    const int rows = (length + kMaxWidth - 1) / kMaxWidth;
    // A field of no length has nothing to edit; one that does not fit whole
    // is left as it is, never cut.
    if (rows == 0) continue;
    if (slots.size() + static_cast<std::size_t>(rows) > kMaxRows) {
      ++left_out;
      continue;
    }
    for (int part = 0; part < rows; ++part) {
      const auto offset = static_cast<std::size_t>(part * kMaxWidth);
      const int width = std::min(length - part * kMaxWidth, kMaxWidth);
      const auto row = static_cast<float>(kFirstRow + static_cast<int>(slots.size()));
      if (part == 0) {
        toolkit::PrintFixedWidth(kLabelColumn, row, kPaper, kTitleInk, FieldName(fields[i]), 11);
      }
      Ink(kFieldInk);
      toolkit::DrawFieldSlot(kFieldColumn - 1, row, static_cast<float>(width));
      toolkit::PrintFixedWidth(kFieldColumn, row, kPaper, kFieldInk, texts[i].substr(offset),
                               static_cast<float>(width));
      if (i < marks.size()) {
        MarkLacking(kFieldColumn, static_cast<int>(row), width, marks[i], offset);
        any_lacking = any_lacking || !marks[i].whole();
      }
      slots.push_back({i, offset, width});
    }
  }
  ShowLeftOut(left_out, any_lacking);

  const auto is_locked = [&](std::size_t field) { return field < locked.size() && locked[field]; };
  std::size_t at = 0;
  bool upwards = false;
  while (at < slots.size()) {
    const Slot& slot = slots[at];
    if (is_locked(slot.field)) {
      // Passed over in the way the user was going; upwards from the top on down.
      if (upwards && at > 0) {
        --at;
      } else {
        upwards = false;
        ++at;
      }
      continue;
    }
    std::string& text = texts[slot.field];
    std::string shown = text.substr(slot.offset, static_cast<std::size_t>(slot.width));
    float field_number = kHere;
    Ink(kFieldInk);
    toolkit::EditTextField(kFieldColumn, static_cast<float>(kFirstRow) + static_cast<float>(at),
                           static_cast<float>(slot.width), shown, field_number);
    if (keys.escaped()) return false;
    text.replace(slot.offset, shown.size(), shown);
    if (field_number == kHere + 1) {
      ++at;
      upwards = false;
    } else if (field_number == kHere - 1 && at > 0) {
      --at;
      upwards = true;
    }
  }

  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (texts[i] == values[i]) continue;
    // A changed number is written from its text as the table routines
    // format numbers; the text padded to the field would stand as it is.
    values[i] = fields[i].type == 'N' ? toolkit::TrimBlanks(texts[i]) : texts[i];
  }
  return true;
}

}  // namespace kalvent::tour
