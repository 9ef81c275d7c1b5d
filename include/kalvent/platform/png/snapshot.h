// The graphics screen as a PNG file: palette numbers go out as they are,
// with the 16-colour palette as the file's colour map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <kalvent/platform/api.h>
#include <kalvent/platform/graphics/palette.h>
#include <kalvent/platform/graphics/screen.h>

namespace kalvent::platform {

// A picture of palette numbers (width x height, row by row) with the
// 16-colour palette as its colour map. The file is written beside the
// target and renamed over it only when whole: a link to a file replaces
// that file; a link to nothing, a FIFO, a device, a directory or a file that
// may not be written is refused before anything is written. A failure is
// fatal, names the error ("Disk full", "Path not found", "Permission
// denied") and the path, and leaves the old file as it was.
KALVENT_API void write_indexed_png(int width, int height, std::span<const std::uint8_t> pixels,
                                   const std::filesystem::path& path);
// The graphics screen as the 4:3 monitor showed it: 640 x 480, each row the
// screen row nearest to it.
KALVENT_API void write_png_snapshot(const GraphicsScreen& screen,
                                    const std::filesystem::path& path);
// The framebuffer itself, a pixel for a pixel: 640 x 350 (or 200).
KALVENT_API void write_png_pixels(const GraphicsScreen& screen, const std::filesystem::path& path);

// Any PNG read as red, green and blue, row by row; for comparing pictures.
struct KALVENT_API RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};
KALVENT_API RgbImage read_png_rgb(const std::filesystem::path& path);
// The screen as the same kind of image.
KALVENT_API RgbImage screen_rgb(const GraphicsScreen& screen);

}  // namespace kalvent::platform
