// Text routines: a typed line split into words and numbers, trimmed, cut at
// its first blank, a text in it replaced, its first word given an extension.
#include <array>
#include <string>
#include <vector>

#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

// The slot is drawn from one column further left, at 17, while the text is printed and edited from
// 18.
constexpr float kFieldColumn = 18;
constexpr float kFirstRow = 4;

// The label covers columns 4 to 23 and the value 24 to 78. Fixed widths let a shorter result
// overwrite a longer one from the round before.
void Line(int row, std::string_view label, std::string_view value) {
  toolkit::PrintFixedWidth(4, static_cast<float>(row), kPaper, kTitleInk, label, 20);
  toolkit::PrintFixedWidth(24, static_cast<float>(row), kPaper, kFieldInk, value, 55);
}

// Pieces count from 1, so entry 0 is skipped and pieces needs at least count + 1 entries. Two
// words "a" and "b" give "a|b".
std::string Joined(const std::vector<std::string>& pieces, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i > 1 ? "|" : "") + pieces[static_cast<std::size_t>(i)];
  return text;
}

void ShowResults(const std::array<std::string, 3>& texts) {
  const std::string line = toolkit::TrimBlanks(texts[0]);
  std::vector<std::string> words;
  const int count = toolkit::SplitWords(line, words);
  float number_count = 0;
  std::vector<float> numbers;
  toolkit::SplitNumbers(line, number_count, numbers);
  std::string read;
  for (int i = 1; i <= static_cast<int>(number_count); ++i) {
    read += (i > 1 ? " |" : "") + toolkit::NumberText(numbers[static_cast<std::size_t>(i)]);
  }
  // With a blank line there is no words[1] to read, so the name starts out empty.
  std::string named = count > 0 ? words[1] : "";
  toolkit::ForceExtension(named, "HTM");
  // Six results fill rows 9 to 14, below the input rows 4 to 6.
  int row = 9;
  Line(row++, "TrimBlanks", "'" + line + "'");
  Line(row++, "SplitWords", std::to_string(count) + ": " + Joined(words, count));
  Line(row++, "SplitNumbers", std::to_string(static_cast<int>(number_count)) + ":" + read);
  Line(row++, "CutAtBlank", "'" + toolkit::TrimBlanks(toolkit::CutAtBlank(line)) + "'");
  // The edited texts carry their slot's padding. Untrimmed, "draft" with blanks up to 16
  // characters would not be found at the end of the line.
  Line(row++, "ReplaceFirst",
       toolkit::ReplaceFirst(line, toolkit::TrimBlanks(texts[1]), toolkit::TrimBlanks(texts[2])));
  Line(row++, "ForceExtension", named + "  (the first word, HTM)");
  Ink(kFieldInk);
}

}  // namespace

void TextPage(const KeyWatch& keys) {
  Backdrop("Text routines",
           " Type a line, a text to find, its replacement; Enter/Down: next  Esc: back");
  std::array<std::string, 3> texts{"report.txt 12 7.5  draft", "draft", "final"};
  const std::array<const char*, 3> labels{"Line", "Find", "Replace by"};
  const std::array<float, 3> widths{50, 16, 16};
  for (std::size_t i = 0; i < 3; ++i) {
    const float row = kFirstRow + static_cast<float>(i);
    toolkit::PrintFixedWidth(4, row, kPaper, kTitleInk, labels[i], 12);
    Ink(kFieldInk);
    toolkit::DrawFieldSlot(kFieldColumn - 1, row, widths[i]);
    toolkit::PrintFixedWidth(kFieldColumn, row, kPaper, kFieldInk, texts[i], widths[i]);
  }
  ShowResults(texts);
  float field = 1;
  while (true) {
    // Fields count from 1 and the arrays from 0: field 3 edits texts[2] on row 6.
    const auto at = static_cast<std::size_t>(field - 1);
    toolkit::EditTextField(kFieldColumn, kFirstRow + field - 1, widths[at], texts[at], field);
    if (keys.escaped()) return;
    ShowResults(texts);
    // EditTextField moves field on. Any value outside 1 to 3 goes back to the first field, which
    // also keeps the next index inside the arrays: 4 would read texts[3].
    if (field < 1 || field > 3) field = 1;
  }
}

}  // namespace kalvent::tour
