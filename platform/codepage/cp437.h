// Code page 437 and Unicode: every one of the 256 codes has its glyph
// (the symbols of codes 1-31 and 127 included, 0 and 255 shown as blanks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvent::platform {

char32_t cp437_to_unicode(std::uint8_t code);
// The code whose glyph is this character, or -1 when there is none.
int unicode_to_cp437(char32_t character);
// UTF-8 of one code's glyph.
std::string cp437_glyph_utf8(std::uint8_t code);
std::string cp437_to_utf8(std::string_view cp437_text);

}  // namespace kalvent::platform
