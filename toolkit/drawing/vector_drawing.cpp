#include <cmath>
#include <utility>

#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

struct Scale {
  float sx, sy;
};

// The drawing's extent given the viewport's proportions, enlarged where the
// drawing is smaller, then the aspect. A drawing of no width or height is
// fitted by its other extent; a single point is drawn at scale 1.
Scale FitDrawing(float w1, float h1, float w2, float h2, float aspect) {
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

float ReadNumber(platform::TextReader& file) { return static_cast<float>(file.read_number()); }

// Counts stay in double precision: a float stops counting at 2^24.
void SkipPoints(platform::TextReader& file, double n) {
  for (double j = 1; j <= n; j = j + 1) {
    file.read_number();
    file.read_number();
  }
}

// The rectangle between the edges, whichever way round they came.
DrawingViewport Ordered(DrawingViewport viewport) {
  if (viewport.left > viewport.right) std::swap(viewport.left, viewport.right);
  if (viewport.bottom > viewport.top) std::swap(viewport.bottom, viewport.top);
  return viewport;
}

}  // namespace

DrawingViewport WholeScreenViewport(float mode) {
  const float h = mode == 2 ? 200.0f : 350.0f;
  return {0, 639, 1, h, 0.75f};
}

void ShowVectorDrawing(std::string_view name, float mode) {
  ShowVectorDrawing(name, mode, WholeScreenViewport(mode));
}

void ShowVectorDrawing(std::string_view name, float mode, DrawingViewport given) {
  const DrawingViewport viewport = Ordered(given);
  auto& screen = platform::machine().graphics();
  const float h = mode == 2 ? 200.0f : 350.0f;
  platform::TextReader file(name);
  const float x0 = ReadNumber(file);
  const float y0 = ReadNumber(file);
  const float x1 = ReadNumber(file);
  const float y1 = ReadNumber(file);
  const double count = file.read_number();

  const float w1 = viewport.right - viewport.left;
  const float h1 = viewport.top - viewport.bottom;
  if (w1 == 0 || h1 == 0) {
    file.close();
    return;
  }
  const Scale scale = FitDrawing(w1, h1, x1 - x0, y1 - y0, viewport.aspect);

  const int left = round_to_whole(viewport.left);
  const int right = round_to_whole(viewport.right);
  const int bottom_row = round_to_whole(h - viewport.bottom);
  const int top_row = round_to_whole(h - viewport.top);
  screen.filled_box(left, bottom_row, right, top_row, 0);
  screen.box(left, bottom_row, right, top_row, 1);
  screen.set_clip(left, bottom_row, right, top_row);

  for (double item = 1; item <= count; item = item + 1) {
    const float kind = ReadNumber(file);
    const double n = file.read_number();
    for (int unused = 0; unused < 3; ++unused) file.read_number();
    if (kind == 1 || kind == 4) {
      float last_x = 0;
      float last_y = 0;
      for (double j = 1; j <= n; j = j + 1) {
        const float x = ReadNumber(file);
        const float y = ReadNumber(file);
        const float screen_x = (x - x0) * scale.sx + viewport.left;
        const float screen_y = h - ((y - y0) * scale.sy + viewport.bottom);
        if (j == 1) {
          // A point that is no number has no pixel: 0 is no rounding of it.
          if (std::isfinite(screen_x) && std::isfinite(screen_y)) {
            screen.set_pixel(round_to_whole(screen_x), round_to_whole(screen_y));
          }
        } else {
          screen.line(last_x, last_y, screen_x, screen_y);
        }
        last_x = screen_x;
        last_y = screen_y;
      }
    } else if (kind == 3) {
      SkipPoints(file, n);
      file.skip_item();
    } else if (kind == 20) {
      while (file.skip_line() != '*') {
      }
    } else if (kind != 21) {
      SkipPoints(file, n);
    }
  }
  file.close();
  screen.release_clip();
}

}  // namespace kalvent::toolkit
