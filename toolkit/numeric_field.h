// Fields for numbers typed as text: whole numbers (digits and blanks) and
// decimals (also "."). No sign can be typed.
#pragma once

#include <string>

namespace kalvent::toolkit {

// Edits text at (row, column), width cells, in the current colour. The text
// loses its leading blanks and is padded or cut to width; after the edit it
// keeps the characters as typed while the field shows its value right-aligned.
// field_number: + 1 for Enter, Down or a field typed full, - 1 for Up, -1
// for Esc, unchanged for Right on the last position; an extended key the
// field does not handle comes back as its key code. Other keys are ignored.
void EditIntegerField(float column, float row, float width, std::string& text, float& field_number);

// The same with "." taken, and every key it does not handle ignored.
void EditDecimalField(float column, float row, float width, std::string& text, float& field_number);

}  // namespace kalvent::toolkit
