// One record of a table in a form, one field a row beside its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "key_watch.h"
#include "page_text.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

// The fields that fit on the screen are edited as text, each in slots as
// wide as the field, a row each where it is longer than a row; the fields
// below the screen keep their values. Values come back at their
// fields' full length, unchanged ones as they were, except a changed number:
// without its blanks, for the table routines to format. True when the form
// was finished (Enter past the last field), false for Esc. Where `marks`
// holds a field, the characters it marks show in their own colour; a field
// `locked` names is shown and passed over, never edited.
bool EditRecordForm(const KeyWatch& keys, std::string_view title,
                    const std::vector<toolkit::FieldDescriptor>& fields,
                    std::vector<std::string>& values, const std::vector<PageText>& marks = {},
                    const std::vector<bool>& locked = {});

// A field's name without its NUL padding.
std::string FieldName(const toolkit::FieldDescriptor& field);

}  // namespace kalvent::tour
