// A column of entry fields of one kind, one per row, edited one at a time.
#pragma once

#include <string>
#include <vector>

namespace kalvent::toolkit {

// Fields in brackets ("[" at column - 1, "]" at column + width) from row
// down, one per entry of values (from index 1), edited by the editor of
// field_kind: 1 text, 2 whole number, 3 decimal, 4 date, 5 time; any other
// kind becomes 1, and kinds 4 and 5 make width 8. Enter or Down moves one
// field down, Up one up; moving down from an empty entry ends the form, as
// do Esc, moving up from field 1 and moving past last_field (by the field
// number or by the row, which a key code handed back can set apart). On entry count
// is the number of entries already in values; on return it and row tell how
// the form ended. values grows as the cursor reaches new fields.
void EditFieldList(float column, float& row, float& width, float last_field, float& count,
                   std::vector<std::string>& values, float& field_kind);

}  // namespace kalvent::toolkit
