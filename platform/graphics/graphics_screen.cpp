/*
 * Keeps a picture of 4-bit colour numbers in pixels_, one byte a pixel, row after row, and draws
 * points, lines, boxes, text and XOR images into it. The constructor goes through set_mode, which
 * sizes and clears the buffer and opens the clip, so drawing has a valid buffer from the start.
 * Reading with pixel and capture takes no notice of the clip. Drawing raises version_, and the
 * cell font is loaded when text first needs it.
 */
#include "platform/graphics/graphics_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace kalvent::platform {

namespace {

// The default rounding mode takes halves to the even neighbour.
int whole(double value) {
  // NaN has to be caught first: std::clamp would pass it through, and converting it to int is
  // undefined. Infinities need no test, as the clamp brings them to plus or minus 1.0e6.
  if (std::isnan(value)) return 0;
  // For example, 2.5 becomes 2 and 3.5 becomes 4.
  const double rounded = std::nearbyint(value);
  // Far-off points still give a line whose visible part is drawn; the
  // clamp only keeps the integer steps below from overflowing.
  return static_cast<int>(std::clamp(rounded, -1.0e6, 1.0e6));
}

}  // namespace

GraphicsScreen::GraphicsScreen(std::filesystem::path font_folder)
    : font_folder_(std::move(font_folder)) {
  set_mode(350);
}

GraphicsScreen::~GraphicsScreen() = default;
GraphicsScreen::GraphicsScreen(GraphicsScreen&&) noexcept = default;
GraphicsScreen& GraphicsScreen::operator=(GraphicsScreen&&) noexcept = default;

// The row count is checked before any member changes, so a refused mode leaves the screen as it
// was. Setting the current mode again still clears the picture and the clip, but keeps the loaded
// font.
void GraphicsScreen::set_mode(int rows) {
  if (rows != 350 && rows != 200)
    throw std::invalid_argument("graphics modes have 350 or 200 rows");
  if (rows != height_) font_.reset();
  height_ = rows;
  // height_ must already hold the new value here, because both the buffer size and release_clip
  // are worked out from it.
  pixels_.assign(static_cast<std::size_t>(kGraphicsWidth) * height_, 0);
  release_clip();
  ++version_;
}

std::uint8_t GraphicsScreen::pixel(int x, int y) const {
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * kGraphicsWidth + x];
}

// The corners may come in any order and are inclusive. A clip from x 700 to 800 on a 640-pixel row
// becomes 700 to 639, which filled_box's loops then pass over.
void GraphicsScreen::set_clip(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A rectangle wholly off the screen leaves an empty clip (x1 > x2).
  clip_ = {std::max(x1, 0), std::max(y1, 0), std::min(x2, kGraphicsWidth - 1),
           std::min(y2, height_ - 1)};
}

void GraphicsScreen::release_clip() { clip_ = {0, 0, kGraphicsWidth - 1, height_ - 1}; }

void GraphicsScreen::set_pixel(int x, int y, int colour) {
  plot(x, y, static_cast<std::uint8_t>(colour & 15));
  ++version_;
}

void GraphicsScreen::line(double x1, double y1, double x2, double y2, int colour) {
  const auto c = static_cast<std::uint8_t>(colour & 15);
  int x = whole(x1);
  int y = whole(y1);
  const int end_x = whole(x2);
  const int end_y = whole(y2);
  // Bresenham along the longer axis; on a tie the minor coordinate waits.
  const int step_x = x < end_x ? 1 : -1;
  const int step_y = y < end_y ? 1 : -1;
  const int dx = std::abs(end_x - x);
  const int dy = std::abs(end_y - y);
  const bool x_major = dx >= dy;
  const int major = x_major ? dx : dy;
  const int minor = x_major ? dy : dx;
  // From (0,0) to (4,2) the error starts at 0, so y waits at x = 1, where the true line is at 0.5.
  // The pixels are (0,0), (1,0), (2,1), (3,1) and (4,2).
  int error = 2 * minor - major;
  // Both ends are included, so a line of no length still plots its one point.
  for (int i = 0; i <= major; ++i) {
    plot(x, y, c);
    if (error > 0) {
      (x_major ? y : x) += x_major ? step_y : step_x;
      error -= 2 * major;
    }
    error += 2 * minor;
    (x_major ? x : y) += x_major ? step_x : step_y;
  }
  ++version_;
}

void GraphicsScreen::box(int x1, int y1, int x2, int y2, int colour) {
  line(x1, y1, x2, y1, colour);
  line(x1, y2, x2, y2, colour);
  line(x1, y1, x1, y2, colour);
  line(x2, y1, x2, y2, colour);
}

void GraphicsScreen::filled_box(int x1, int y1, int x2, int y2, int colour) {
  const auto c = static_cast<std::uint8_t>(colour & 15);
  const int left = std::max(std::min(x1, x2), clip_.x1);
  const int right = std::min(std::max(x1, x2), clip_.x2);
  const int top = std::max(std::min(y1, y2), clip_.y1);
  const int bottom = std::min(std::max(y1, y2), clip_.y2);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) plot(x, y, c);
  }
  ++version_;
}

// Both corners belong to the image, so equal corners give a 1 x 1 image. Parts off the screen are
// stored as 0, which put_xor later leaves without effect.
GraphicsImage GraphicsScreen::capture(int x1, int y1, int x2, int y2) const {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  GraphicsImage image;
  image.width = x2 - x1 + 1;
  image.height = y2 - y1 + 1;
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) image.pixels.push_back(pixel(x, y));
  }
  return image;
}

void GraphicsScreen::put_xor(int x, int y, const GraphicsImage& image) {
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      const int px = x + column;
      const int py = y + row;
      if (!visible(px, py)) continue;
      pixels_[static_cast<std::size_t>(py) * kGraphicsWidth + px] ^=
          image.pixels[static_cast<std::size_t>(row) * image.width + column];
    }
  }
  ++version_;
}

const CellFont& GraphicsScreen::font() {
  if (!font_) font_ = std::make_unique<CellFont>(load_cell_font(cell_height(), font_folder_));
  return *font_;
}

// Row and column count from 1. Clear glyph bits are painted 0, so text covers what was behind it,
// and text past the right edge is dropped, not wrapped.
void GraphicsScreen::write_text(int row, int column, std::string_view text) {
  if (text.empty()) return;
  const CellFont& cells = font();
  const auto c = static_cast<std::uint8_t>(colour_);
  const int top = (row - 1) * cells.height;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int left = (column - 1 + static_cast<int>(i)) * kGlyphWidth;
    if (left >= kGraphicsWidth) break;
    const GlyphRows& glyph = cells.glyphs[static_cast<unsigned char>(text[i])];
    for (int y = 0; y < cells.height; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        plot(left + x, top + y, (glyph[y] >> (7 - x) & 1) != 0 ? c : std::uint8_t{0});
      }
    }
  }
  ++version_;
}

}  // namespace kalvent::platform
