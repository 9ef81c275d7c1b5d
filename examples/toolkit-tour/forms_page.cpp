// Field list forms: four columns of one kind each (names, amounts, dates,
// times), filled one after the other, then what the program read from them.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

struct Column {
  const char* label;
  float kind;  // the form's field kinds: 1 text, 3 decimal, 4 date, 5 time
  float column;
  float width;
};

constexpr std::array<Column, 4> kColumns = {{
    {"Names", 1, 5, 16},
    {"Amounts", 3, 27, 10},
    {"Dates", 4, 43, 8},
    {"Times", 5, 57, 8},
}};
constexpr float kFirstRow = 6;
constexpr float kLastField = 12;

std::string Summary(const std::array<std::vector<std::string>, 4>& values,
                    const std::array<float, 4>& counts) {
  double total = 0;
  for (int i = 1; i <= static_cast<int>(counts[1]); ++i) {
    total += toolkit::NumberFromText(values[1][static_cast<std::size_t>(i)]);
  }
  return std::to_string(static_cast<int>(counts[0])) + " names, " +
         std::to_string(static_cast<int>(counts[1])) + " amounts totalling " +
         toolkit::TrimBlanks(toolkit::FormatDecimals(total, 2)) + ", " +
         std::to_string(static_cast<int>(counts[2])) + " dates, " +
         std::to_string(static_cast<int>(counts[3])) + " times";
}

}  // namespace

void FormsPage(const KeyWatch& keys) {
  Backdrop("Field list form",
           " Enter/Down: next field  Up: back  empty field: next column  Esc: back");
  for (const Column& column : kColumns) {
    Ink(kTitleInk);
    toolkit::PrintFixedWidth(column.column, 4, kPaper, kTitleInk, column.label, column.width);
  }
  std::array<std::vector<std::string>, 4> values;
  std::array<float, 4> counts{};
  Ink(kFieldInk);
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    float row = kFirstRow;
    float width = kColumns[i].width;
    float kind = kColumns[i].kind;
    values[i] = {""};
    toolkit::EditFieldList(kColumns[i].column, row, width, kLastField, counts[i], values[i], kind);
    if (keys.escaped()) return;
    // A form run past its last field counts one more.
    counts[i] = std::min(counts[i], kLastField);
  }
  Ink(kInk);
  Status(Summary(values, counts));
  toolkit::PrintCentered(kStatusRow + 1, "Any key: back to the menu");
  ReadKey();
}

}  // namespace kalvent::tour
