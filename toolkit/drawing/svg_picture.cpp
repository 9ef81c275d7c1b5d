#include "toolkit/drawing/svg_picture.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <kalvent/platform/graphics/palette.h>

namespace kalvent::toolkit {

namespace {

constexpr double kViewHeight = 480;
constexpr std::size_t kChunk = 1 << 16;

std::string Colour(int colour) {
  const platform::Rgb rgb = platform::kPalette[static_cast<std::size_t>(colour & 15)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

}  // namespace

SvgPicture::SvgPicture(platform::ByteSink& out, int rows, int colour)
    : out_(out), row_height_(kViewHeight / rows), stroke_(Colour(colour)) {
  text_ =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\" "
      "viewBox=\"0 0 640 480\">\n"
      "<rect x=\"0\" y=\"0\" width=\"640\" height=\"480\" fill=\"" +
      Colour(0) + "\"/>\n";
}

// Screen coordinates are pixel numbers; a pixel's middle is half a pixel in.
void SvgPicture::add(double value) {
  char text[64];
  // Hundredths of a pixel, in the shortest text that reads back as them.
  const double rounded = std::abs(value) < 1e15 ? std::round(value * 100) / 100 : value;
  const auto [end, error] = std::to_chars(text, text + sizeof text, rounded);
  if (error == std::errc()) text_.append(text, end);
}

void SvgPicture::open_viewport(const platform::PixelRect& viewport) {
  const double left = std::min(viewport.x1, viewport.x2);
  const double right = std::max(viewport.x1, viewport.x2) + 1;
  const double top = std::min(viewport.y1, viewport.y2) * row_height_;
  const double bottom = (std::max(viewport.y1, viewport.y2) + 1) * row_height_;
  const auto rect = [&](double inset_x, double inset_y) {
    text_ += "x=\"";
    add(left + inset_x);
    text_ += "\" y=\"";
    add(top + inset_y);
    text_ += "\" width=\"";
    add(right - left - 2 * inset_x);
    text_ += "\" height=\"";
    add(bottom - top - 2 * inset_y);
    text_ += "\"";
  };
  text_ += "<defs><clipPath id=\"viewport\"><rect ";
  rect(0, 0);
  text_ += "/></clipPath></defs>\n<rect ";
  rect(0.5, row_height_ / 2);
  text_ += " fill=\"" + Colour(0) + "\" stroke=\"" + Colour(1) + "\" stroke-width=\"1\"/>\n";
  text_ += "<g clip-path=\"url(#viewport)\" fill=\"none\" stroke=\"" + stroke_ +
           "\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  in_clip_ = true;
}

void SvgPicture::start_line(double x, double y) {
  end_path();
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  text_ += "<path d=\"M";
  add(x + 0.5);
  text_ += ' ';
  add((y + 0.5) * row_height_);
  in_path_ = true;
  lone_point_ = true;
}

void SvgPicture::continue_line(double x, double y) {
  if (!in_path_ || !std::isfinite(x) || !std::isfinite(y)) return;
  text_ += " L";
  add(x + 0.5);
  text_ += ' ';
  add((y + 0.5) * row_height_);
  lone_point_ = false;
  flush_if_full();
}

void SvgPicture::point(double x, double y) {
  end_path();
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  text_ += "<circle cx=\"";
  add(x + 0.5);
  text_ += "\" cy=\"";
  add((y + 0.5) * row_height_);
  text_ += "\" r=\"1.5\" fill=\"" + stroke_ + "\" stroke=\"none\"/>\n";
  flush_if_full();
}

void SvgPicture::end_path() {
  if (!in_path_) return;
  // A line of one point shows as that point, as its pixel does on the screen.
  if (lone_point_) text_ += " l0 0";
  text_ += "\"/>\n";
  in_path_ = false;
  flush_if_full();
}

void SvgPicture::flush_if_full() {
  if (text_.size() > kChunk) {
    out_.write(text_);
    text_.clear();
  }
}

void SvgPicture::close_viewport() {
  end_path();
  if (in_clip_) text_ += "</g>\n";
  in_clip_ = false;
}

void SvgPicture::finish() {
  close_viewport();
  text_ += "</svg>\n";
  out_.write(text_);
  text_.clear();
}

}  // namespace kalvent::toolkit
