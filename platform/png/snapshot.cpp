/*
 * Writes screens as palette PNGs and reads PNGs back as RGB, using libpng's simplified interface.
 * Both writers pass palette numbers to one function that encodes in memory and then stages the
 * file. The reader and screen_rgb produce the same image type, so a saved picture can be compared
 * with a live screen.
 */
#include <png.h>

#include <cstring>
#include <string>

#include "platform/file_size_signal.h"
#include "platform/graphics/monitor.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/png/snapshot.h>

namespace kalvent::platform {

namespace {

std::string encoded_png(int width, int height, std::span<const std::uint8_t> pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = kPalette.size();
  // libpng reads the palette as packed three-byte entries, so padding in Rgb would shift the
  // colours.
  static_assert(sizeof(Rgb) == 3);
  png_alloc_size_t size = 0;
  // The first call only measures.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), width, kPalette.data()) ==
      0) {
    png_image_free(&image);
    fail(ErrorCode::kOutOfMemory);
  }
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), width,
                                kPalette.data()) == 0) {
    png_image_free(&image);
    fail(ErrorCode::kOutOfMemory);
  }
  // The second call sets size to the bytes it really wrote.
  bytes.resize(size);
  return bytes;
}

}  // namespace

void write_indexed_png(int width, int height, std::span<const std::uint8_t> pixels,
                       const std::filesystem::path& path) {
  // Declared before the file so that it outlives it and covers both the write and the commit.
  const FileSizeSignalIgnored signal_ignored;
  // Refusals come before the work.
  NewFile file(NewFile::HostPath{path.string()});
  // Nothing reaches the target until commit renames the staged file over it, so a failed encoding
  // leaves an older picture whole.
  file.write(encoded_png(width, height, pixels));
  file.commit();
}

// Uses the monitor's height and rows, whereas write_png_pixels keeps the screen's own row count.
void write_png_snapshot(const GraphicsScreen& screen, const std::filesystem::path& path) {
  write_indexed_png(screen.width(), kMonitorHeight, monitor_pixels(screen), path);
}

void write_png_pixels(const GraphicsScreen& screen, const std::filesystem::path& path) {
  write_indexed_png(screen.width(), screen.height(), screen.pixels(), path);
}

RgbImage read_png_rgb(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    fail(ErrorCode::kFileNotFound, path.string());
  }
  // Set after the header is read, which fills in the file's own format; libpng then converts to
  // three bytes per pixel, matching Rgb.
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  // Widened before multiplying, so a large picture does not overflow int.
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
  // The mask keeps the index within the 16 colours: 17 is drawn as colour 1.
  for (const std::uint8_t p : screen.pixels()) result.pixels.push_back(kPalette[p & 15]);
  return result;
}

}  // namespace kalvent::platform
