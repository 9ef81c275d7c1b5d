// Blanking a rectangle of the text screen, and asking whether a file holds anything.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::toolkit {

// Blanks rows top..bottom, columns left..right - 1 (right is exclusive), in
// the current colour, and leaves the cursor at column 1 of row bottom + 1.
void ClearRegion(float left, float top, float right, float bottom);

// 1 when the named file exists and holds at least one byte, 0 otherwise
// (a missing name, an empty file, a directory, a FIFO, a link to nothing).
// It only looks: nothing is opened, created or deleted.
std::int16_t FileHasContent(std::string_view name);

}  // namespace kalvent::toolkit
