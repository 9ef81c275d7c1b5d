// Writes that stay on their row: cells past column 80 or before column 1, and
// rows off the screen, are not written, and nothing wraps onto the next row.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::toolkit {

// In place: the cursor is left right after the text (as far as column 81).
void WriteInPlace(std::int64_t row, std::int64_t column, std::string_view text);
// As a line: the cursor goes to column 1 of the next row (never below row 25).
void WriteAsLine(std::int64_t row, std::int64_t column, std::string_view text);

// first, count times fill, last, in place: a box row of any length costs no
// more than the cells it puts on the screen.
void WriteRunInPlace(std::int64_t row, std::int64_t column, char first, char fill,
                     std::int64_t count, char last);

}  // namespace kalvent::toolkit
