/*
 * Puts points and joined lines straight onto the graphics screen, keeping the last point between
 * calls so that a continued line begins where the previous one ended. start_line therefore has to
 * come before continue_line.
 */
#include <cmath>

#include "toolkit/drawing/picture.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {

ScreenPicture::ScreenPicture() : screen_(platform::machine().graphics()) {}

void ScreenPicture::open_viewport(const platform::PixelRect& viewport) {
  screen_.filled_box(viewport.x1, viewport.y1, viewport.x2, viewport.y2, 0);
  screen_.box(viewport.x1, viewport.y1, viewport.x2, viewport.y2, 1);
  screen_.set_clip(viewport.x1, viewport.y1, viewport.x2, viewport.y2);
}

void ScreenPicture::start_line(double x, double y) {
  // A line that is never continued still shows as one pixel.
  point(x, y);
  last_x_ = x;
  last_y_ = y;
}

void ScreenPicture::continue_line(double x, double y) {
  screen_.line(last_x_, last_y_, x, y);
  last_x_ = x;
  last_y_ = y;
}

void ScreenPicture::point(double x, double y) {
  // A point that is no number has no pixel: 0 is no rounding of it.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  screen_.set_pixel(round_to_whole(x), round_to_whole(y));
}

void ScreenPicture::close_viewport() { screen_.release_clip(); }

}  // namespace kalvent::toolkit
