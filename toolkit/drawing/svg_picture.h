// A picture as SVG: the screen as the 4:3 monitor showed it, in a 640x480
// view box, its rows stretched as the monitor stretched them.
#pragma once

#include <string>

#include "toolkit/drawing/picture.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::toolkit {

class SvgPicture final : public Picture {
 public:
  // `rows` is the screen's height (350 or 200); the lines and points go in
  // `colour`, the background and frame in colours 0 and 1, as on the screen.
  SvgPicture(platform::ByteSink& out, int rows, int colour);
  void open_viewport(const platform::PixelRect& viewport) override;
  void start_line(double x, double y) override;
  void continue_line(double x, double y) override;
  void point(double x, double y) override;
  void close_viewport() override;
  // Ends the document; the sink holds all of it then.
  void finish();

 private:
  void end_path();
  void add(double value);
  void flush_if_full();

  platform::ByteSink& out_;
  double row_height_;
  std::string stroke_;
  std::string text_;
  bool in_path_ = false;
  bool lone_point_ = false;
  bool in_clip_ = false;
};

}  // namespace kalvent::toolkit
