// The bytes a field's text is written as, by the field's type: the rules
// that keep a record read and written back unchanged the same bytes, and
// that put into a field only what its type can hold.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "toolkit/dbase/layout.h"

namespace kalvent::toolkit::dbase {

// C, N, F, D and L; every other type (binary numbers, memo pointers, null
// flags) keeps the bytes it holds.
bool IsWrittenType(char type);

// What other writers put in a field of the type for no value: zeros for
// the binary ones, blanks for the others.
void PutNoValue(std::span<char> out, const Field& field);

// The field's text put into `out`, exactly the field's length, which holds
// the record's bytes there when `held` (else the field's no-value bytes).
// A value that is `out` as it stands keeps it. A missing value (null) is
// blank, or for a type not written what `out` holds. "Overflow" for a
// number whose whole part does not fit, "Type mismatch" (naming the field)
// for a value the type cannot hold; `out` may then be changed in part.
void PutFieldText(std::span<char> out, const Field& field, const std::string* value, bool held,
                  std::string_view file_name);

}  // namespace kalvent::toolkit::dbase
