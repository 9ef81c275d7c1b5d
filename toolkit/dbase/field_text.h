// The bytes a field's text is written as: numeric fields by the rules that
// keep a record read and written back unchanged the same bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "toolkit/dbase/layout.h"

namespace kalvent::toolkit::dbase {

// Puts the field's text into `out`, exactly the field's length and all
// blanks before (one fill of a whole record costs less than one a field);
// "Overflow" for a number whose whole part and sign do not fit.
void PutFieldText(std::span<char> out, const Field& field, std::string_view value,
                  std::string_view file_name);

}  // namespace kalvent::toolkit::dbase
