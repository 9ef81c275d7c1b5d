// The graphics screen as a PNG file: palette numbers go out as they are,
// with the 16-colour palette as the file's colour map.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/graphics/graphics_screen.h"
#include "platform/graphics/palette.h"

namespace kalvent::platform {

// A write that fails is a fatal "Device error" naming the file.
void write_png_snapshot(const GraphicsScreen& screen, const std::filesystem::path& path);

// Any PNG read as red, green and blue, row by row; for comparing pictures.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};
RgbImage read_png_rgb(const std::filesystem::path& path);
// The screen as the same kind of image.
RgbImage screen_rgb(const GraphicsScreen& screen);

}  // namespace kalvent::platform
