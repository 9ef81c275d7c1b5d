/*
 * Draws the text screen into a buffer of one byte per pixel, each byte a colour number rather than
 * a colour, and writes that buffer as an indexed PNG. The glyphs come from a font loaded for the
 * code page in use at the time of the call.
 */
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/colours.h>
#include <kalvent/platform/png/snapshot.h>
#include <kalvent/platform/png/text_snapshot.h>

namespace kalvent::platform {

std::vector<std::uint8_t> text_screen_pixels(const TextScreen& screen, const CellFont& font) {
  const int width = kColumns * kGlyphWidth;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * kRows * kTextCellHeight);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const GlyphRows& glyph = font.glyphs[screen.char_at(x, y)];
      const std::uint8_t attribute = screen.attribute_at(x, y);
      const auto ink = static_cast<std::uint8_t>(foreground_of(attribute));
      const auto paper = static_cast<std::uint8_t>(background_of(attribute));
      for (int row = 0; row < kTextCellHeight; ++row) {
        // A font lower than the cell leaves the rows below it blank.
        const std::uint8_t bits = row < font.height ? glyph[static_cast<std::size_t>(row)] : 0;
        // Skips the full pixel rows above this one, then the x glyphs to the left in the same row.
        std::uint8_t* out = &pixels[static_cast<std::size_t>((y * kTextCellHeight + row) * width +
                                                             x * kGlyphWidth)];
        // The highest bit is the leftmost pixel: bits of 0xC0 give two pixels of ink, then paper.
        for (int bit = 0; bit < kGlyphWidth; ++bit) out[bit] = (bits & (0x80 >> bit)) ? ink : paper;
      }
    }
  }
  return pixels;
}

void write_text_png(const TextScreen& screen, const std::filesystem::path& path,
                    const std::filesystem::path& font_folder) {
  const CellFont font = load_cell_font(kTextCellHeight, font_folder, code_page());
  // Width and height must be the same products that sized the pixel buffer.
  write_indexed_png(kColumns * kGlyphWidth, kRows * kTextCellHeight,
                    text_screen_pixels(screen, font), path);
}

}  // namespace kalvent::platform
