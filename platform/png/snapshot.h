// The graphics screen as a PNG file: palette numbers go out as they are,
// with the 16-colour palette as the file's colour map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/graphics/graphics_screen.h"
#include "platform/graphics/palette.h"

namespace kalvent::platform {

// A picture of palette numbers (width x height, row by row) with the
// 16-colour palette as its colour map. A write that fails is a fatal
// "Device error" naming the file.
void write_indexed_png(int width, int height, std::span<const std::uint8_t> pixels,
                       const std::filesystem::path& path);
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
