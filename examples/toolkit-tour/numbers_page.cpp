// Number text: a typed value, width and decimals, and every shape the
// number routines give the value.
#include <array>
#include <string>

#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

constexpr float kFieldColumn = 22;
constexpr float kFirstRow = 4;
constexpr int kMaxWidth = 40;

// The quotes make leading and trailing blanks of a value visible.
void Line(int row, std::string_view label, std::string_view value) {
  toolkit::PrintFixedWidth(4, static_cast<float>(row), kPaper, kTitleInk, label, 26);
  toolkit::PrintFixedWidth(30, static_cast<float>(row), kPaper, kFieldInk,
                           "'" + std::string(value) + "'", 48);
}

void ShowShapes(const std::array<std::string, 3>& texts) {
  const double value = toolkit::NumberFromText(texts[0]);
  const auto single = static_cast<float>(value);
  const auto width = static_cast<float>(toolkit::NumberFromText(texts[1]));
  const auto decimals = static_cast<float>(toolkit::NumberFromText(texts[2]));
  int row = 9;
  Line(row++, "NumberText (float)", toolkit::NumberText(single));
  Line(row++, "NumberText (double)", toolkit::NumberText(value));
  Line(row++, "ExpandExponent", toolkit::ExpandExponent(single));
  // The routines end the program on a width below the decimals; the tour
  // asks again instead.
  if (decimals > width || width > kMaxWidth) {
    // Both rows are written in this case too, so that no earlier result stays on them and the rows
    // below keep their places. Width 1 with 2 decimals ends up here, width 12 with 2 decimals does
    // not.
    Line(row++, "FormatFixed", "width from the decimals to 40, please");
    Line(row++, "FormatFixedDouble", "");
  } else {
    Line(row++, "FormatFixed", toolkit::FormatFixed(single, width, decimals));
    Line(row++, "FormatFixedDouble", toolkit::FormatFixedDouble(value, width, decimals));
  }
  // Takes no width, so it stands outside the check above.
  Line(row++, "FormatDecimals", toolkit::FormatDecimals(value, decimals));
  Line(row++, "BinaryDigits", toolkit::BinaryDigits(single));
  Ink(kFieldInk);
}

}  // namespace

void NumbersPage(const KeyWatch& keys) {
  Backdrop("Number text",
           " Type a value, a width, decimals; Enter/Down: next  Up: back  Esc: back");
  std::array<std::string, 3> texts{"1234.5678", "12", "2"};
  const std::array<const char*, 3> labels{"Value", "Width", "Decimals"};
  const std::array<float, 3> widths{16, 3, 2};
  for (int i = 0; i < 3; ++i) {
    toolkit::PrintFixedWidth(4, kFirstRow + static_cast<float>(i), kPaper, kTitleInk, labels[i],
                             16);
    toolkit::DrawFieldSlot(kFieldColumn - 1, kFirstRow + static_cast<float>(i), widths[i]);
    toolkit::PrintFixedWidth(kFieldColumn, kFirstRow + static_cast<float>(i), kPaper, kFieldInk,
                             texts[i], widths[i]);
  }
  // Shows the results of the preset texts before the first edit; afterwards they are renewed after
  // each one.
  ShowShapes(texts);
  float field = 1;
  while (true) {
    const auto at = static_cast<std::size_t>(field - 1);
    const float row = kFirstRow + field - 1;
    // Only the value may have decimals; width and decimals are edited as whole numbers.
    if (field == 1) {
      toolkit::EditDecimalField(kFieldColumn, row, widths[at], texts[at], field);
    } else {
      toolkit::EditIntegerField(kFieldColumn, row, widths[at], texts[at], field);
    }
    // Leaves before the results are worked out again, with the last key still the one that ended
    // the edit.
    if (keys.escaped()) return;
    ShowShapes(texts);
    // Field numbers run from 1 to 3 and index the arrays less one, so anything outside, such as a
    // 4 after the last field, goes back to the value.
    if (field < 1 || field > 3) field = 1;
  }
}

}  // namespace kalvent::tour
