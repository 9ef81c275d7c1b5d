#include "toolkit/drawing/drawing_file.h"
#include "toolkit/drawing/viewport_fit.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

float ReadNumber(platform::TextReader& file) { return static_cast<float>(file.read_number()); }

// Counts stay in double precision: a float stops counting at 2^24.
void SkipPoints(platform::TextReader& file, double n) {
  for (double j = 1; j <= n; j = j + 1) {
    file.read_number();
    file.read_number();
  }
}

}  // namespace

DrawingViewport WholeScreenViewport(float mode) { return {0, 639, 1, ScreenHeight(mode), 0.75f}; }

void ShowVectorDrawing(std::string_view name, float mode) {
  ShowVectorDrawing(name, mode, WholeScreenViewport(mode));
}

void ShowVectorDrawing(std::string_view name, float mode, DrawingViewport viewport) {
  ScreenPicture picture;
  DrawVectorDrawing(name, mode, viewport, picture);
}

void DrawVectorDrawing(std::string_view name, float mode, DrawingViewport given, Picture& picture) {
  const DrawingViewport viewport = Ordered(given);
  const float h = ScreenHeight(mode);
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
  picture.open_viewport(ViewportPixels(viewport, h));

  for (double item = 1; item <= count; item = item + 1) {
    const float kind = ReadNumber(file);
    const double n = file.read_number();
    for (int unused = 0; unused < 3; ++unused) file.read_number();
    if (kind == 1 || kind == 4) {
      for (double j = 1; j <= n; j = j + 1) {
        const float x = ReadNumber(file);
        const float y = ReadNumber(file);
        const float screen_x = (x - x0) * scale.sx + viewport.left;
        const float screen_y = h - ((y - y0) * scale.sy + viewport.bottom);
        if (j == 1) {
          picture.start_line(screen_x, screen_y);
        } else {
          picture.continue_line(screen_x, screen_y);
        }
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
  picture.close_viewport();
}

}  // namespace kalvent::toolkit
