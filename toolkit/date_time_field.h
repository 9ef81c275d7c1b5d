// Date (dd-dd-dd) and time (dd:dd:dd) fields: three groups of two digits,
// 8 cells wide. Only the shape is checked: month 13 or 25:61 stay as typed,
// since callers validate.
#pragma once

#include <string>
#include <string_view>

namespace kalvent::toolkit {

// Edits text at (row, column) in the current colour. A text shorter than 8
// becomes 8 blanks; the separators stand at positions 3 and 6 and the cursor
// steps over them. Enter finishes the group under the cursor (a group that
// reads 0 gets the caller's characters back) and moves to the next; Up and
// Down turn blanks into zeros. field_number: + 1 for Down, Enter in the last
// group or a digit typed into position 8; - 1 for Up; -1 for Esc; -2 for
// Ins; unchanged for Right on position 8. Other keys are ignored.
void EditDateField(float column, float row, std::string& text, float& field_number);
void EditTimeField(float column, float row, std::string& text, float& field_number);

// The value of the two characters from position start (1, 4 or 7), read as a
// number with blanks skipped; 0 when the text stops before them.
double DigitGroupValue(std::string_view text, int start);

}  // namespace kalvent::toolkit
