// How a drawing's extent is fitted into a viewport: shared by drawing files
// and shapefiles.
#pragma once

#include <utility>

#include <kalvent/platform/graphics/screen.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

struct Scale {
  float sx, sy;
};

// The drawing's extent given the viewport's proportions, enlarged where the
// drawing is smaller, then the aspect. A drawing of no width or height is
// fitted by its other extent; a single point is drawn at scale 1.
inline Scale FitDrawing(float w1, float h1, float w2, float h2, float aspect) {
  if (w2 == 0 && h2 == 0) return {1, 1};
  if (w2 == 0 || (h2 != 0 && h2 / w2 > h1 / w1)) {
    w2 = h2 * w1 / h1;
  } else {
    h2 = w2 * h1 / w1;
  }
  if (w2 == 0 || h2 == 0) return {1, 1};
  if (aspect != 0) {
    if (h2 / w2 > aspect) {
      w2 = h2 / aspect;
    } else {
      h2 = w2 * aspect;
    }
  }
  return {w1 / w2, h1 / h2};
}

// The rectangle between the edges, whichever way round they came.
inline DrawingViewport Ordered(DrawingViewport viewport) {
  if (viewport.left > viewport.right) std::swap(viewport.left, viewport.right);
  if (viewport.bottom > viewport.top) std::swap(viewport.bottom, viewport.top);
  return viewport;
}

inline float ScreenHeight(float mode) { return mode == 2 ? 200.0f : 350.0f; }

// The viewport's corners on the screen, bottom row first.
inline platform::PixelRect ViewportPixels(const DrawingViewport& viewport, float h) {
  return {round_to_whole(viewport.left), round_to_whole(h - viewport.bottom),
          round_to_whole(viewport.right), round_to_whole(h - viewport.top)};
}

}  // namespace kalvent::toolkit
