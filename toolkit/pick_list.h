// A framed window that scrolls over a list of texts and lets the user pick one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvent::toolkit {

// Shows names[1..count] in a window of height rows of width characters whose
// first item cell is (top, left), framed one cell outside. Starts on the
// entry `chosen`; returns in it the entry on which Enter was pressed, or 0
// for Esc. The window stays on the screen; the foreground is 7 afterwards.
void PickFromList(const std::vector<std::string>& names, std::int16_t count, float left,
                  float top, float width, float height, float& chosen);

// A single-line box with corners at (row y1, column x1) and (row y2, column
// x2), in the current colour; the inside is not touched.
void DrawFrame(float x1, float y1, float x2, float y2);

}  // namespace kalvent::toolkit
