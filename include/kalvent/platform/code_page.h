// The machine's code page: how a cell's byte shows, which byte a typed
// character gives, the graphics screen's font and the short names of long
// host names. 437 unless set; the screen memory stays one byte a cell.
#pragma once

#include <string>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

// 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866 or 869;
// any other is "Illegal function call" and leaves the page as it was.
KALVENT_API void set_code_page(int page);
KALVENT_API int code_page();

// Screen text as UTF-8 in the current page: byte 0x00 is a blank, 0x01-0x1F
// and 0x7F CP437's glyphs, every other byte the page's own character.
KALVENT_API std::string utf8_from_screen_text(std::string_view bytes);
// UTF-8 as screen text in the current page: a character the page lacks (or
// a broken sequence) becomes "?"; a character that is both a CP437 glyph and
// one of the page's own characters (such as ¶ and §) gives the page's byte.
KALVENT_API std::string screen_text_from_utf8(std::string_view utf8);

}  // namespace kalvent::platform
