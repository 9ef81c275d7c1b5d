// Typed entry fields and the form that drives them: whole numbers,
// decimals, dates, times, and the field list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// Fields for numbers typed as text: whole numbers (digits and blanks) and
// decimals (also "."). No sign can be typed.

// Edits text at (row, column), width cells, in the current colour. The text
// loses its leading blanks and is padded or cut to width; after the edit it
// keeps the characters as typed while the field shows its value right-aligned.
// field_number: + 1 for Enter, Down or a field typed full, - 1 for Up, -1
// for Esc, unchanged for Right on the last position; an extended key the
// field does not handle comes back as its key code. Other keys are ignored.
KALVENT_API void EditIntegerField(float column, float row, float width, std::string& text,
                                  float& field_number);

// The same with "." taken, and every key it does not handle ignored.
KALVENT_API void EditDecimalField(float column, float row, float width, std::string& text,
                                  float& field_number);

// Date (dd-dd-dd) and time (dd:dd:dd) fields: three groups of two digits,
// 8 cells wide. Only the shape is checked: month 13 or 25:61 stay as typed,
// since callers validate.

// Edits text at (row, column) in the current colour. A text shorter than 8
// becomes 8 blanks; the separators stand at positions 3 and 6 and the cursor
// steps over them. Enter finishes the group under the cursor (a group that
// reads 0 gets the caller's characters back) and moves to the next; Up and
// Down turn blanks into zeros. field_number: + 1 for Down, Enter in the last
// group or a digit typed into position 8; - 1 for Up; -1 for Esc; -2 for
// Ins; unchanged for Right on position 8. Other keys are ignored.
KALVENT_API void EditDateField(float column, float row, std::string& text, float& field_number);
KALVENT_API void EditTimeField(float column, float row, std::string& text, float& field_number);

// The value of the two characters from position start (1, 4 or 7), read as a
// number with blanks skipped; 0 when the text stops before them.
KALVENT_API double DigitGroupValue(std::string_view text, int start);

// A column of entry fields of one kind, one per row, edited one at a time.

// Fields in brackets ("[" at column - 1, "]" at column + width) from row
// down, one per entry of values (from index 1), edited by the editor of
// field_kind: 1 text, 2 whole number, 3 decimal, 4 date, 5 time; any other
// kind becomes 1, and kinds 4 and 5 make width 8. Enter or Down moves one
// field down, Up one up; moving down from an empty entry ends the form, as
// do Esc, moving up from field 1 and moving past last_field (by the field
// number or by the row, which a key code handed back can set apart). On entry count
// is the number of entries already in values; on return it and row tell how
// the form ended. values grows as the cursor reaches new fields.
KALVENT_API void EditFieldList(float column, float& row, float& width, float last_field,
                               float& count, std::vector<std::string>& values, float& field_kind);

}  // namespace kalvent::toolkit
