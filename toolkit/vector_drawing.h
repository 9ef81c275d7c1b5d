// Drawing files shown on the graphics screen: their lines scaled into a
// viewport that is first cleared and framed.
//
// A drawing file holds numbers (and in places texts and whole lines): the
// header X0, Y0, X1, Y1, count, then count items of kind, n and three unused
// numbers, followed by what the kind needs. Kinds 1 and 4 are connected
// lines through n points (x, y); kind 3 is n points and a text, kind 20
// whole lines through one starting with "*", kind 21 nothing more, any other
// kind n points; none of those is drawn.
#pragma once

#include <string_view>

namespace kalvent::toolkit {

// Left and right x, bottom and top y of the viewport in pixels, y counted
// upward from the bottom edge of the screen; aspect is the height-to-width
// ratio the drawing's extent is given.
struct DrawingViewport {
  float left, right, bottom, top, aspect;
};

// The whole screen of a mode (2: 200 rows, any other: 350), framed along its
// border, for the 4:3 display.
DrawingViewport WholeScreenViewport(float mode);

// Opens the drawing file by name, clears and frames the viewport (frame in
// colour 1), draws the lines in the current colour cut to the viewport, and
// leaves the whole screen as the drawing area. A viewport is the rectangle
// between its edges whichever way round they are given; one of no width or
// height draws nothing. Counts hold any number the file gives, and lines and
// texts that are passed over cost no memory of their length. A file that
// ends early is a fatal error, as is a number text longer than any number
// ("Overflow").
void ShowVectorDrawing(std::string_view name, float mode, DrawingViewport viewport);
void ShowVectorDrawing(std::string_view name, float mode);

}  // namespace kalvent::toolkit
