// A fixed-width text field edited in place on one screen row.
#pragma once

#include <string>

namespace kalvent::toolkit {

// Edits `text` as a field of width characters at (row, column), in the
// current colour, typing over the character under the cursor. On return the
// text is exactly width characters (padded with spaces) and field_number
// says where to go next: one more for Enter, Down or a field typed full, one
// less for Up, -1 for Esc, unchanged for Right on the last position, and the
// key code of any key the field does not handle.
void EditTextField(float column, float row, float width, std::string& text,
                   float& field_number);

}  // namespace kalvent::toolkit
