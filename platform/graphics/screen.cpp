/*
 * Draws points, lines, boxes, saved images and text into one row-by-row array holding a byte per
 * pixel. set_mode sizes that array and resets the clip, which set_clip then narrows but never past
 * the screen's edges. Lines and filled boxes are cut to the clip before their pixels are visited,
 * while pixel and capture read without regard to it. Painting raises version_ once the pixels are
 * written.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/graphics/line_raster.h"
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/graphics/screen.h>

namespace kalvent::platform {

GraphicsScreen::GraphicsScreen(std::filesystem::path font_folder)
    : font_folder_(std::move(font_folder)) {
  set_mode(350);
}

GraphicsScreen::~GraphicsScreen() = default;
GraphicsScreen::GraphicsScreen(GraphicsScreen&&) noexcept = default;
GraphicsScreen& GraphicsScreen::operator=(GraphicsScreen&&) noexcept = default;

void GraphicsScreen::set_mode(int rows) {
  if (rows != 350 && rows != 200)
    throw std::invalid_argument("graphics modes have 350 or 200 rows");
  // font() compares only the code page, so a font loaded for the other row count has to be dropped
  // here.
  if (rows != height_) font_.reset();
  height_ = rows;
  pixels_.assign(static_cast<std::size_t>(kGraphicsWidth) * height_, 0);
  // Must follow the new height_, which it reads: a clip left from 350 rows would let draw write
  // past a 200-row array.
  release_clip();
  ++version_;
}

std::uint8_t GraphicsScreen::pixel(int x, int y) const {
  if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * kGraphicsWidth + x];
}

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

// Returns how many pixels were set inside the clip, 0 for a coordinate that is not finite. Ends
// are rounded with halves to even, so 2.5 becomes 2 and 3.5 becomes 4.
int GraphicsScreen::line(double x1, double y1, double x2, double y2, int colour) {
  const std::optional<LineRaster> raster = RasterOf(x1, y1, x2, y2);
  if (!raster) return 0;
  const int set = draw(*raster, static_cast<std::uint8_t>(colour & 15));
  ++version_;
  return set;
}

int GraphicsScreen::draw(const LineRaster& raster, std::uint8_t colour) {
  const std::optional<LineRaster::Span> span = raster.inside(clip_);
  if (!span) return 0;
  raster.walk(*span, [&](std::int64_t x, std::int64_t y) {
    pixels_[static_cast<std::size_t>(y) * kGraphicsWidth + static_cast<std::size_t>(x)] = colour;
  });
  // Both ends of the span count and each step sets one pixel: steps 3 to 7 give 5.
  return static_cast<int>(span->last - span->first + 1);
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

// The image keeps its full size even past the screen's edge, where pixel() yields 0, a value that
// put_xor leaves without effect.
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

// Putting the same image twice at one place under the same clip restores what was there: 5 ^ 3 is
// 6, and 6 ^ 3 is 5 again.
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
  // The page may have changed since the font was read.
  const int page = code_page();
  if (!font_ || font_page_ != page) {
    // A reload destroys the previous font, so a reference from an earlier call must not be kept.
    // The page is noted only after loading succeeds.
    font_ = std::make_unique<CellFont>(load_cell_font(cell_height(), font_folder_, page));
    font_page_ = page;
  }
  return *font_;
}

// Rows and columns count from 1, so column 3 starts two glyph widths in.
void GraphicsScreen::write_text(int row, int column, std::string_view text) {
  if (text.empty()) return;
  const CellFont& cells = font();
  const auto c = static_cast<std::uint8_t>(colour_);
  const int top = (row - 1) * cells.height;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int left = (column - 1 + static_cast<int>(i)) * kGlyphWidth;
    if (left >= kGraphicsWidth) break;
    // Without the unsigned cast, a character above 127 could become a negative index.
    const GlyphRows& glyph = cells.glyphs[static_cast<unsigned char>(text[i])];
    for (int y = 0; y < cells.height; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        // The highest bit is the leftmost pixel: 0x80 lights only x = 0. Clear bits paint 0, so
        // text replaces its background.
        plot(left + x, top + y, (glyph[y] >> (7 - x) & 1) != 0 ? c : std::uint8_t{0});
      }
    }
  }
  ++version_;
}

}  // namespace kalvent::platform
