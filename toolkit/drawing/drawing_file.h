// The readers behind the drawing family's routines, each drawing into a
// picture: the screen, or an SVG file.
#pragma once

#include <string_view>

#include "toolkit/drawing/picture.h"
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

void DrawVectorDrawing(std::string_view name, float mode, DrawingViewport viewport,
                       Picture& picture);
void DrawShapefile(std::string_view name, float mode, DrawingViewport viewport, Picture& picture);

}  // namespace kalvent::toolkit
