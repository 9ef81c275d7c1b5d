// The bytes a field's text is written as: numeric fields by the rules that
// keep a record read and written back unchanged the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/dbase/layout.h"

namespace kalvent::toolkit::dbase {

// Exactly the field's length; "Overflow" for a number whose whole part and
// sign do not fit, before anything is written.
void AppendFieldText(std::string& bytes, const Field& field, std::string_view value,
                     std::string_view file_name);

}  // namespace kalvent::toolkit::dbase
