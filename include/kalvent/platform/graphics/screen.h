// The PC's graphics screen: a framebuffer of palette numbers (640x350 with
// 8x14 character cells, or 640x200 with 8x8 cells) and the primitives the
// toolkit draws with. Every primitive honours the clip rectangle and draws
// nothing outside the screen. A backend (a window, a PNG file) shows the
// framebuffer; tests read it back pixel by pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>
#include <kalvent/platform/graphics/console_font.h>

namespace kalvent::platform {

inline constexpr int kGraphicsWidth = 640;

// A rectangle of pixels, inclusive corners, in screen coordinates.
struct KALVENT_API PixelRect {
  int x1, y1, x2, y2;
  bool operator==(const PixelRect&) const = default;
};

// A point in pixels, not yet rounded.
struct KALVENT_API Corner {
  double x, y;
};

// A captured rectangle of the screen, row by row.
struct KALVENT_API GraphicsImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

class LineRaster;

class KALVENT_API GraphicsScreen {
 public:
  explicit GraphicsScreen(std::filesystem::path font_folder = kConsoleFontFolder);
  ~GraphicsScreen();
  GraphicsScreen(GraphicsScreen&&) noexcept;
  GraphicsScreen& operator=(GraphicsScreen&&) noexcept;

  // 350 rows (8x14 cells) or 200 rows (8x8 cells); any other height is
  // refused with std::invalid_argument. Clears to colour 0, releases the clip.
  void set_mode(int rows);
  int width() const { return kGraphicsWidth; }
  int height() const { return height_; }
  int cell_height() const { return height_ == 200 ? 8 : 14; }

  std::uint8_t pixel(int x, int y) const;  // 0 outside the screen
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // Grows with every change, so a display can tell when to show it again.
  std::uint64_t version() const { return version_; }

  void set_colour(int colour) { colour_ = colour & 15; }
  int colour() const { return colour_; }

  // Corners in any order; the rectangle is cut to the screen.
  void set_clip(int x1, int y1, int x2, int y2);
  void release_clip();
  PixelRect clip() const { return clip_; }

  // Each primitive draws in the current colour unless given one.
  void set_pixel(int x, int y) { set_pixel(x, y, colour_); }
  void set_pixel(int x, int y, int colour);
  // Both end points drawn; coordinates rounded halves to even. The pixels
  // are those of the whole line, however far its ends lie, and only the part
  // inside the clip costs anything. A coordinate that is not a number or is
  // infinite draws nothing. Returns the pixels set.
  int line(double x1, double y1, double x2, double y2) { return line(x1, y1, x2, y2, colour_); }
  int line(double x1, double y1, double x2, double y2, int colour);
  void box(int x1, int y1, int x2, int y2) { box(x1, y1, x2, y2, colour_); }
  void box(int x1, int y1, int x2, int y2, int colour);
  void filled_box(int x1, int y1, int x2, int y2) { filled_box(x1, y1, x2, y2, colour_); }
  void filled_box(int x1, int y1, int x2, int y2, int colour);
  // The lines from each corner to the next and from the last back to the
  // first, and every pixel they enclose (the path of their pixels winds
  // around it): a filled outline that paints nothing outside itself,
  // whatever the screen holds. Nothing when a coordinate is not finite.
  void filled_polygon(std::span<const Corner> corners, int colour);
  // Paints the 4-connected area around (x, y) that holds no pixel of
  // `border`, inside the clip. Nothing when the start is a border pixel.
  void flood_fill(int x, int y, int colour, int border);

  // Pixels outside the screen are captured as 0.
  GraphicsImage capture(int x1, int y1, int x2, int y2) const;
  // The image's top left at (x, y), each pixel combined by exclusive-or.
  void put_xor(int x, int y, const GraphicsImage& image);

  // CP437 text in the current colour on colour 0, from the cell at `row`
  // and `column` (both from 1) to the right; cells past the edge are cut.
  void write_text(int row, int column, std::string_view text);

 private:
  bool visible(int x, int y) const {
    return x >= clip_.x1 && x <= clip_.x2 && y >= clip_.y1 && y <= clip_.y2;
  }
  void plot(int x, int y, std::uint8_t colour) {
    if (visible(x, y)) pixels_[static_cast<std::size_t>(y) * kGraphicsWidth + x] = colour;
  }
  // The raster's pixels inside the clip; returns how many.
  int draw(const LineRaster& raster, std::uint8_t colour);
  const CellFont& font();

  std::filesystem::path font_folder_;
  int height_ = 350;
  int colour_ = 15;
  PixelRect clip_{};
  std::vector<std::uint8_t> pixels_;
  std::uint64_t version_ = 0;
  // Read from the console fonts at the first text written in a mode.
  std::unique_ptr<CellFont> font_;
  int font_page_ = 437;
};

}  // namespace kalvent::platform
