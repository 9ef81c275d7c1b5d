/*
 * Edits a date or a time as three two-digit groups in a field of eight characters. DigitGroupsType
 * holds just the rules that differ from other fields, while EditField moves the cursor, stores the
 * digits and ends the visit. Dates and times differ only in the separator passed in.
 * DigitGroupValue reads one group as a number, which is how Enter notices a group left at zero.
 */
#include <algorithm>
#include <array>
#include <cstddef>

#include "toolkit/fields/editor.h"
#include <kalvent/platform/keys.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {

namespace {

constexpr int kWidth = 8;
constexpr std::array<int, 3> kGroupStarts = {1, 4, 7};

class DigitGroupsType final : public FieldType {
 public:
  explicit DigitGroupsType(char separator) : separator_(separator) {}

  void Prepare(std::string& text, int width) const override {
    // A short text is dropped, not padded; a longer one keeps its tail.
    if (text.size() < static_cast<std::size_t>(width)) text.assign(kWidth, ' ');
    // Positions 3 and 6 counted from 1; the line above has made sure the text reaches that far.
    text[2] = separator_;
    text[5] = separator_;
  }
  bool Takes(int key) const override { return key >= '0' && key <= '9'; }
  std::optional<float> HandBack(int key) const override {
    if (key == platform::kKeyIns) return -2.0F;
    return std::nullopt;
  }
  bool Skips(int pos) const override { return pos == 3 || pos == 6; }

  // A group that reads 0 takes back what the caller had there.
  void Enter(FieldVisit& visit) const override {
    // At position 5 the group starts at 4, so Enter checks characters 4 and 5 and moves on to 7.
    const int start = visit.pos <= 2 ? 1 : visit.pos <= 5 ? 4 : 7;
    if (DigitGroupValue(visit.text, start) == 0) {
      const auto from = static_cast<std::size_t>(start - 1);
      const std::string_view before = std::string_view(visit.starting_text)
                                          .substr(std::min(from, visit.starting_text.size()), 2);
      // Replaces only as many characters as the starting text had there; an empty one leaves the
      // group as typed.
      visit.text.replace(from, before.size(), before);
    }
    if (start == kGroupStarts.back()) {
      visit.Leave(visit.field_number + 1);
    } else {
      visit.pos = start + 3;
    }
  }
  void BeforeLeaving(std::string& text) const override {
    // Turns " 5-12-  " into "05-12-00"; a tail beyond the eight characters is untouched.
    std::replace(text.begin(), text.begin() + kWidth, ' ', '0');
  }

 private:
  char separator_;
};

}  // namespace

double DigitGroupValue(std::string_view text, int start) {
  const auto from = static_cast<std::size_t>(start - 1);
  // A text too short to hold the group reads 0, whereas substr throws when started beyond the end.
  if (from >= text.size()) return 0;
  return NumberFromText(text.substr(from, 2));
}

void EditDateField(float column, float row, std::string& text, float& field_number) {
  EditField(DigitGroupsType('-'), column, row, kWidth, text, field_number);
}

void EditTimeField(float column, float row, std::string& text, float& field_number) {
  EditField(DigitGroupsType(':'), column, row, kWidth, text, field_number);
}

}  // namespace kalvent::toolkit
