// A table's fields as the tour shows and writes them. A table with an
// encoding has its character fields converted into the screen's code page
// and back; one without keeps its bytes as they stand, as the table
// routines read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_text.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

bool Converts(const toolkit::Table& table);

// The record's fields from index 1 ([0] unused), each as long as its field.
std::vector<PageText> ShownValues(toolkit::Table& table, std::int64_t record);

// Fields the form must not change, from index 1: those holding a character
// the page lacks, and in a converted table the memo fields, whose text is
// not their pointer.
std::vector<bool> LockedFields(const toolkit::Table& table, const std::vector<PageText>& shown);

// The form's values written to the record: the changed fields only in a
// converted table, back through its encoding.
void WriteShown(toolkit::Table& table, std::int64_t record, const std::vector<PageText>& before,
                const std::vector<std::string>& values);
// A new record of the form's values; its number.
std::int64_t AppendShown(toolkit::Table& table, const std::vector<std::string>& values);

// The table's code page when it is one of the screen's, else 0.
int ScreenPageOf(const toolkit::Table& table);

}  // namespace kalvent::tour
