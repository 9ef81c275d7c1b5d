#include "platform/png/snapshot.h"

#include <png.h>

#include <cstring>

#include "platform/fatal_error.h"

namespace kalvent::platform {

void write_png_snapshot(const GraphicsScreen& screen, const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(screen.width());
  image.height = static_cast<png_uint_32>(screen.height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kPalette.size();
  static_assert(sizeof(Rgb) == 3);
  if (png_image_write_to_file(&image, path.c_str(), 0, screen.pixels().data(), screen.width(),
                              kPalette.data()) == 0) {
    png_image_free(&image);
    fail(ErrorCode::kDeviceError, path.string());
  }
}

RgbImage read_png_rgb(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    fail(ErrorCode::kFileNotFound, path.string());
  }
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    fail(ErrorCode::kDeviceError, path.string());
  }
  return result;
}

RgbImage screen_rgb(const GraphicsScreen& screen) {
  RgbImage result{screen.width(), screen.height(), {}};
  result.pixels.reserve(screen.pixels().size());
  for (const std::uint8_t p : screen.pixels()) result.pixels.push_back(kPalette[p & 15]);
  return result;
}

}  // namespace kalvent::platform
