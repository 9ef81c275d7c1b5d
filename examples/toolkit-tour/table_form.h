// One record of a table in a field list form, each field under its name.
#pragma once

#include <kalvent/toolkit.h>

#include <string>
#include <string_view>
#include <vector>

#include "key_watch.h"

namespace kalvent::tour {

// The first fields that fit on the screen are edited as text; the others
// keep their values. True when the form was finished (Enter past the last
// field, or on an empty one), false for Esc.
bool EditRecordForm(const KeyWatch& keys, std::string_view title,
                    const std::vector<toolkit::FieldDescriptor>& fields,
                    std::vector<std::string>& values);

// A field's name without its NUL padding.
std::string FieldName(const toolkit::FieldDescriptor& field);

}  // namespace kalvent::tour
