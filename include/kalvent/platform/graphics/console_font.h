// The PC's character set for the graphics screen, taken at run time from
// the Linux console fonts (PSF 1 or 2, gzip-compressed or not) through their
// Unicode tables, so no glyph data lives in this repository.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kMaxGlyphHeight = 16;

// One 8-pixel-wide glyph, a byte per row, the leftmost pixel in bit 7.
using GlyphRows = std::array<std::uint8_t, kMaxGlyphHeight>;

// The glyphs of one PSF font that are 8 pixels wide, by Unicode character.
class KALVENT_API PsfFont {
 public:
  // "File not found" (fatal) when the file is missing; a file that is no PSF
  // font, or has glyphs wider than 8 pixels or no Unicode table, is a
  // device error.
  static PsfFont load(const std::filesystem::path& path);
  static PsfFont parse(std::span<const std::uint8_t> bytes, std::string_view name);

  int height() const { return height_; }
  std::optional<GlyphRows> glyph(char32_t character) const;

 private:
  int height_ = 0;
  std::vector<GlyphRows> glyphs_;
  std::unordered_map<char32_t, std::size_t> by_character_;
};

// The 256 glyphs of code page 437 at one cell height.
struct KALVENT_API CellFont {
  int height = 0;
  std::array<GlyphRows, 256> glyphs{};
};

// Uni2-VGA14 (height 14) or Uni2-VGA8 (height 8) from `folder`; ► and ◄
// drawn as their look-alikes ▶ and ◀, the other glyphs they lack taken from
// FullGreek-Fixed of the same height. A glyph no font has stays blank.
KALVENT_API CellFont load_cell_font(int height, const std::filesystem::path& folder);
// The same for another code page: its bytes 0x80-0xFF from the VGA console
// font of that height whose Unicode table holds most of the page's
// characters; 0x00-0x7F as in 437. "Illegal function call" for a page that
// is none of the DOS pages.
KALVENT_API CellFont load_cell_font(int height, const std::filesystem::path& folder, int page);

inline constexpr std::string_view kConsoleFontFolder = "/usr/share/consolefonts";

}  // namespace kalvent::platform
