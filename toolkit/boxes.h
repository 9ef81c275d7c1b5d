// Frames, boxes and single texts placed on the text screen. Anything that
// reaches past the screen's edges is cut there: cells off the screen are not
// written and nothing wraps onto the next row.
#pragma once

#include <string_view>

namespace kalvent::toolkit {

// A double-line frame with its corners at (top, left) and (bottom, right), in
// the current colour; the inside is not touched.
void DrawDoubleFrame(float left, float top, float right, float bottom);

// A single-line box over columns left to right - 1 and rows top to bottom: a
// band of title_rows blank rows under the top edge, a separator under the
// band, and every cell inside blanked, in the current colour. A caller that
// wants w cells inside passes right = left + w + 2; with right < left + 2
// nothing is drawn.
void DrawTitledBox(float left, float top, float right, float bottom, float title_rows);

// "[", width blanks and "]" from (row, column), as a line.
void DrawFieldSlot(float column, float row, float width);

// The text in place on row, from column (80 - length) / 2 rounded halves to even.
void PrintCentered(float row, std::string_view text);

// Sets foreground on background (note the order), then writes text cut or
// padded with blanks to width at (row, column), as a line. The colour stays set.
void PrintFixedWidth(float column, float row, float background, float foreground,
                     std::string_view text, float width);

}  // namespace kalvent::toolkit
