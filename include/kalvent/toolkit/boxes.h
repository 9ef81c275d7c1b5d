// Boxes and text placement: frames single and double, titled boxes, field
// slots, centred and fixed-width text, and the box-drawing characters.
#pragma once

#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// The box characters of code page 437.

inline constexpr char kTopLeft = '\xDA';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomRight = '\xD9';
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kVertical = '\xB3';
inline constexpr char kTeeRight = '\xC3';  // "├"
inline constexpr char kTeeLeft = '\xB4';   // "┤"

inline constexpr char kDoubleTopLeft = '\xC9';
inline constexpr char kDoubleTopRight = '\xBB';
inline constexpr char kDoubleBottomLeft = '\xC8';
inline constexpr char kDoubleBottomRight = '\xBC';
inline constexpr char kDoubleHorizontal = '\xCD';
inline constexpr char kDoubleVertical = '\xBA';

// Frames, boxes and single texts placed on the text screen. Anything that
// reaches past the screen's edges is cut there: cells off the screen are not
// written and nothing wraps onto the next row.

// A double-line frame with its corners at (top, left) and (bottom, right), in
// the current colour; the inside is not touched.
KALVENT_API void DrawDoubleFrame(float left, float top, float right, float bottom);

// A single-line box over columns left to right - 1 and rows top to bottom: a
// band of title_rows blank rows under the top edge, a separator under the
// band, and every cell inside blanked, in the current colour. A caller that
// wants w cells inside passes right = left + w + 2; with right < left + 2
// nothing is drawn.
KALVENT_API void DrawTitledBox(float left, float top, float right, float bottom, float title_rows);

// "[", width blanks and "]" from (row, column), as a line.
KALVENT_API void DrawFieldSlot(float column, float row, float width);

// The text in place on row, from column (80 - length) / 2 rounded halves to even.
KALVENT_API void PrintCentered(float row, std::string_view text);

// Sets foreground on background (note the order), then writes text cut or
// padded with blanks to width at (row, column), as a line. The colour stays set.
KALVENT_API void PrintFixedWidth(float column, float row, float background, float foreground,
                                 std::string_view text, float width);

// A single-line box with corners at (row y1, column x1) and (row y2, column
// x2), in the current colour; the inside is not touched.
KALVENT_API void DrawFrame(float x1, float y1, float x2, float y2);

}  // namespace kalvent::toolkit
