// Line drawing on the graphics screen and the vector drawing viewer.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <string_view>

#include <kalvent/platform/api.h>
#include <kalvent/platform/dos/files.h>

namespace kalvent::toolkit {

// Lines on the graphics screen: cut to the clip rectangle, drawn step by
// step at a visible pace, or drawn as a filled band of some width.
// Coordinates are pixels, x to the right and y downward.

// Slightly less than pi / 180, as the old system's constant 0.01745328 was
// held in single precision; every angle goes through it, both ways.
inline constexpr float kDegree = std::bit_cast<float>(std::uint32_t{0x3C8EFA2E});

inline constexpr std::chrono::microseconds kAnimationStepPause{2000};
inline constexpr double kAnimationToneHz = 25500;
inline constexpr double kAnimationToneTicks = 0.5;

// All three draw nothing for a coordinate (or width) that is not a number or
// is infinite, and cost only what shows inside the clip, however far the
// ends lie.

// The part of the segment inside the graphics screen's clip rectangle (the
// whole screen when none is set), in the current colour; nothing when no
// part of it is inside.
KALVENT_API void ClippedLine(float x1, float y1, float x2, float y2);

// The segment in unit pieces from distance 1 to its length, a short pause
// after each piece and a tone after every twentieth. A key pressed meanwhile
// is taken and the rest of the pieces are drawn without pauses or tones.
// Pieces that set no pixel inside the clip are passed over without either,
// so a segment wholly outside returns at once and leaves a key waiting.
KALVENT_API void AnimatedLine(float x1, float y1, float x2, float y2, float colour);

// The outline of a band `width` wide around the segment, filled: every
// pixel the outline encloses, and none outside it.
KALVENT_API void ThickLine(float x1, float y1, float x2, float y2, float colour, float width);

// Drawing files shown on the graphics screen: their lines scaled into a
// viewport that is first cleared and framed.
//
// A drawing file holds numbers (and in places texts and whole lines): the
// header X0, Y0, X1, Y1, count, then count items of kind, n and three unused
// numbers, followed by what the kind needs. Kinds 1 and 4 are connected
// lines through n points (x, y); kind 3 is n points and a text, kind 20
// whole lines through one starting with "*", kind 21 nothing more, any other
// kind n points; none of those is drawn.

// Left and right x, bottom and top y of the viewport in pixels, y counted
// upward from the bottom edge of the screen; aspect is the height-to-width
// ratio the drawing's extent is given.
struct KALVENT_API DrawingViewport {
  float left, right, bottom, top, aspect;
};

// The whole screen of a mode (2: 200 rows, any other: 350), framed along its
// border, for the 4:3 display.
KALVENT_API DrawingViewport WholeScreenViewport(float mode);

// Opens the drawing file by name, clears and frames the viewport (frame in
// colour 1), draws the lines in the current colour cut to the viewport, and
// leaves the whole screen as the drawing area. A viewport is the rectangle
// between its edges whichever way round they are given; one of no width or
// height draws nothing. Counts hold any number the file gives, and lines and
// texts that are passed over cost no memory of their length. A file that
// ends early is a fatal error, as is a number text longer than any number
// ("Overflow").
KALVENT_API void ShowVectorDrawing(std::string_view name, float mode, DrawingViewport viewport);
KALVENT_API void ShowVectorDrawing(std::string_view name, float mode);

// Shapefiles (.shp, with the .shx index beside them) drawn in the same way:
// every part of a polyline or polygon (and of their Z and M forms, by X and
// Y) a connected line as stored, every point of a point or multipoint shape
// a pixel, in the current colour, the file's bounding box fitted to the
// viewport as a drawing's extent is. A .prj beside it that gives longitude
// and latitude (a GEOGCS, no PROJCS) keeps true shapes at the middle
// latitude of the box: x is scaled by its cosine. A file that is no
// shapefile is "Not a drawing file or shapefile"; a damaged one ("Shapefile
// damaged: 'X', record N", records counted from 1) stops the drawing there.
KALVENT_API void ShowShapefile(std::string_view name, float mode, DrawingViewport viewport);
KALVENT_API void ShowShapefile(std::string_view name, float mode);

// What a file is by its content: a shapefile's file code, or a drawing's
// header of numbers. Anything else is "Not a drawing file or shapefile".
enum class DrawingFileKind { kDrawing, kShapefile };
KALVENT_API DrawingFileKind KindOfDrawingFile(std::string_view name);

// The picture that ShowVectorDrawing or ShowShapefile (by the file's kind)
// would draw on a fresh screen, as SVG: a 640x480 view box as the 4:3
// monitor showed the screen, its background, the framed viewport, one path
// per connected line and a small circle per point, in the graphics screen's
// current colour. The screen itself is left as it is.
KALVENT_API void WriteDrawingSvg(std::string_view name, float mode, DrawingViewport viewport,
                                 platform::ByteSink& out);

}  // namespace kalvent::toolkit
