#include "platform/codepage/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/codepage/utf8.h"

namespace kalvent::platform {

namespace {

// The glyph the PC's character generator showed for each code. Code 0 and
// 255 were blank cells; a terminal shows them best as a plain blank.
constexpr std::u32string_view kGlyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";
static_assert(kGlyphs.size() == 256);

struct Mapping {
  char32_t character;
  std::uint8_t code;
};

// Characters that fonts and other code pages use for the same glyphs; NUL,
// NBSP and DEL, which text in CP437 carries as they are.
constexpr std::array<Mapping, 15> kAlternatives = {{
    {U'\0', 0},
    {U'\u00A0', 255},
    {U'\x7F', 127},
    {U'▶', 16},
    {U'◀', 17},
    {U'◆', 4},
    {U'¤', 15},
    {U'⌙', 28},
    {U'▪', 254},
    {U'β', 225},
    {U'\u03BC', 230},
    {U'\u2126', 234},
    {U'∅', 237},
    {U'ϕ', 237},
    {U'∈', 238},
}};

// The control characters stand for codes 1-31 as well as their glyphs do.
constexpr std::size_t kControls = 31;
constexpr std::size_t kInverseSize = 254 + kAlternatives.size() + kControls;

// Sorted by character for a binary search; the blanks of 0 and 255 are left
// to their own characters so that a blank reads back as 32.
constexpr std::array<Mapping, kInverseSize> make_inverse() {
  std::array<Mapping, kInverseSize> inverse{};
  std::size_t n = 0;
  for (std::size_t code = 1; code < 255; ++code) {
    inverse[n++] = {kGlyphs[code], static_cast<std::uint8_t>(code)};
  }
  for (const Mapping& alternative : kAlternatives) inverse[n++] = alternative;
  for (std::size_t code = 1; code <= kControls; ++code) {
    inverse[n++] = {static_cast<char32_t>(code), static_cast<std::uint8_t>(code)};
  }
  std::sort(inverse.begin(), inverse.end(),
            [](const Mapping& a, const Mapping& b) { return a.character < b.character; });
  return inverse;
}

constexpr std::array<Mapping, kInverseSize> kInverse = make_inverse();

constexpr bool has_no_duplicates() {
  for (std::size_t i = 1; i < kInverse.size(); ++i) {
    if (kInverse[i - 1].character == kInverse[i].character) return false;
  }
  return true;
}
static_assert(has_no_duplicates(), "a character maps to two codes");

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) { return kGlyphs[code]; }

int unicode_to_cp437(char32_t character) {
  const auto* found =
      std::lower_bound(kInverse.begin(), kInverse.end(), character,
                       [](const Mapping& m, char32_t c) { return m.character < c; });
  if (found == kInverse.end() || found->character != character) return -1;
  return found->code;
}

std::string cp437_glyph_utf8(std::uint8_t code) {
  std::string out;
  append_utf8(kGlyphs[code], out);
  return out;
}

std::string cp437_to_utf8(std::string_view cp437_text) {
  std::string out;
  out.reserve(cp437_text.size());
  for (char c : cp437_text) append_utf8(kGlyphs[static_cast<std::uint8_t>(c)], out);
  return out;
}

}  // namespace kalvent::platform
