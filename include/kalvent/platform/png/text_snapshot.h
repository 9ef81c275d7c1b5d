// The text screen as a PNG picture, as the PC's display drew it: 80x25
// cells of 8x16 pixels (640x400) in the 16 colours, the glyphs from the
// console font Uni2-VGA16 read through its Unicode table. The cursor does
// not show; the attribute's top bit is blink, so backgrounds are 0-7.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <kalvent/platform/api.h>
#include <kalvent/platform/graphics/console_font.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

inline constexpr int kTextCellHeight = 16;

// The screen's pixels as palette numbers, row by row.
KALVENT_API std::vector<std::uint8_t> text_screen_pixels(const TextScreen& screen,
                                                         const CellFont& font);

// "File not found" (fatal) when the font is missing; the file is written
// as write_indexed_png writes it, whole or not at all.
KALVENT_API void write_text_png(const TextScreen& screen, const std::filesystem::path& path,
                                const std::filesystem::path& font_folder = kConsoleFontFolder);

}  // namespace kalvent::platform
