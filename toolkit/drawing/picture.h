// Where the drawing family's pictures go: the graphics screen, or paths in
// an SVG file. Points are screen pixels, not yet rounded, y downward.
#pragma once

#include <kalvent/platform/graphics/screen.h>

namespace kalvent::toolkit {

class Picture {
 public:
  virtual ~Picture() = default;
  // The viewport cleared (colour 0) and framed (colour 1), and everything
  // after cut to it; corners as whole screen pixels.
  virtual void open_viewport(const platform::PixelRect& viewport) = 0;
  // A connected line: its first point, then each later one joined to the last.
  virtual void start_line(double x, double y) = 0;
  virtual void continue_line(double x, double y) = 0;
  // A single point of a map.
  virtual void point(double x, double y) = 0;
  // The whole screen is the drawing area again.
  virtual void close_viewport() = 0;
};

// The picture on the machine's graphics screen, in its current colour.
class ScreenPicture final : public Picture {
 public:
  ScreenPicture();
  void open_viewport(const platform::PixelRect& viewport) override;
  void start_line(double x, double y) override;
  void continue_line(double x, double y) override;
  void point(double x, double y) override;
  void close_viewport() override;

 private:
  platform::GraphicsScreen& screen_;
  double last_x_ = 0;
  double last_y_ = 0;
};

}  // namespace kalvent::toolkit
